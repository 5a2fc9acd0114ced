/*
 * Opens a UDP socket on loopback for a test and gives back what reaches it, so that the bytes sent
 * can be compared with the bytes expected. The constructor binds the socket, Port() tells the test
 * where the sender must aim, and Receive() then empties the queue and notes who sent each
 * datagram. The notes on senders add up over successive Receive() calls, while each call returns
 * just its own datagrams. ExpectedPacket(), fed from MacBytes(), builds the payload to compare
 * with.
 */
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback listener for the tests: binds 127.0.0.1 (or ::1) on a free port
// and collects whatever datagrams arrive, and from where.
class TUdpReceiver
{
public:
    explicit TUdpReceiver(int aFamily = AF_INET)
    {
        FSocket = ::socket(aFamily, SOCK_DGRAM, 0);
        // Zeroed, so the port stays 0 and bind picks a free one; no fixed port number is needed.
        sockaddr_storage a{};
        socklen_t len = 0;
        if (aFamily == AF_INET6) {
            auto* a6 = reinterpret_cast<sockaddr_in6*>(&a);
            a6->sin6_family = AF_INET6;
            a6->sin6_addr = in6addr_loopback;
            len = sizeof *a6;
        } else {
            auto* a4 = reinterpret_cast<sockaddr_in*>(&a);
            a4->sin_family = AF_INET;
            a4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *a4;
        }
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), len);
        // getsockname reads len as the room available, so it is set back to the whole storage
        // first. The call fetches the port bind picked.
        len = sizeof a;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(aFamily == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&a)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&a)->sin_port);
    }
    ~TUdpReceiver() { ::close(FSocket); }
    // A copy would close the same descriptor a second time.
    TUdpReceiver(const TUdpReceiver&) = delete;
    TUdpReceiver& operator=(const TUdpReceiver&) = delete;

    quint16 Port() const { return FPort; }

    // Datagrams that arrive until none has come for aQuietMs.
    QList<QByteArray> Receive(int aQuietMs = 200)
    {
        QList<QByteArray> result;
        for (;;) {
            // The wait starts afresh for each datagram: with 200 ms and datagrams at 0, 50 and 100
            // ms, the call returns at about 300 ms.
            pollfd p{FSocket, POLLIN, 0};
            if (::poll(&p, 1, aQuietMs) <= 0)
                break;
            char buffer[2048];
            sockaddr_storage from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(FSocket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0)
                break;
            // A datagram without payload has n == 0 and is kept as an empty entry.
            result.append(QByteArray(buffer, int(n)));
            char text[INET6_ADDRSTRLEN] = {};
            if (from.ss_family == AF_INET6)
                ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&from)->sin6_addr, text, sizeof text);
            else
                ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&from)->sin_addr, text, sizeof text);
            FSources.append(QString::fromLatin1(text));
            FSourcePorts.append(ntohs(from.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&from)->sin6_port
                                                                 : reinterpret_cast<sockaddr_in*>(&from)->sin_port));
        }
        return result;
    }

    // The source address of every datagram received so far.
    const QStringList& Sources() const { return FSources; }
    // The source port of each, in the same order.
    const QList<quint16>& SourcePorts() const { return FSourcePorts; }

private:
    QStringList FSources;
    QList<quint16> FSourcePorts;
    int FSocket = -1;
    quint16 FPort = 0;
};

// The six bytes of a MAC written with colons.
inline QByteArray MacBytes(const QString& aMac)
{
    return QByteArray::fromHex(aMac.toLatin1().replace(':', ""));
}

inline QByteArray ExpectedPacket(const QByteArray& aMac)
{
    // Six FF bytes and sixteen repeats of a six-byte MAC make 6 + 16 * 6 = 102 bytes.
    QByteArray p(6, char(0xFF));
    for (int i = 0; i < 16; ++i)
        p += aMac;
    return p;
}
