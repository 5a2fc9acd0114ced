#pragma once

#include <QByteArray>
#include <QList>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// A loopback listener for the tests: binds 127.0.0.1 on a free port and
// collects whatever datagrams arrive.
class TUdpReceiver
{
public:
    TUdpReceiver()
    {
        FSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
    }
    ~TUdpReceiver() { ::close(FSocket); }
    TUdpReceiver(const TUdpReceiver&) = delete;
    TUdpReceiver& operator=(const TUdpReceiver&) = delete;

    quint16 Port() const { return FPort; }

    // Datagrams that arrive until none has come for aQuietMs.
    QList<QByteArray> Receive(int aQuietMs = 200)
    {
        QList<QByteArray> result;
        for (;;) {
            pollfd p{FSocket, POLLIN, 0};
            if (::poll(&p, 1, aQuietMs) <= 0)
                break;
            char buffer[2048];
            const ssize_t n = ::recv(FSocket, buffer, sizeof buffer, 0);
            if (n < 0)
                break;
            result.append(QByteArray(buffer, int(n)));
        }
        return result;
    }

private:
    int FSocket = -1;
    quint16 FPort = 0;
};

inline QByteArray ExpectedPacket(const QByteArray& aMac)
{
    QByteArray p(6, char(0xFF));
    for (int i = 0; i < 16; ++i)
        p += aMac;
    return p;
}
