/*
 * Binds a plain UDP socket to loopback port 9, sends three times through one sender object, then
 * checks that exactly three empty datagrams arrive from loopback.
 */
#include "platform/net/EmptyDatagram.h"

#include <QtTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class TestEmptyDatagram : public QObject
{
    Q_OBJECT

private slots:
    // Each send is one empty datagram to the discard port; the socket is
    // kept for the next.
    void emptyToTheDiscardPort()
    {
        const int receiver = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(9);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Bound before the first send, since a datagram to a port nobody holds is lost.
        if (::bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(receiver);
            QSKIP("the discard port needs root (the suite's namespace has it)");
        }
        TEmptyDatagrams datagrams;
        for (int i = 0; i < 3; ++i)
            QVERIFY(datagrams.Send(0x7F000001));
        for (int i = 0; i < 3; ++i) {
            // The socket blocks, so a lost datagram fails here after five seconds instead of
            // hanging recvfrom.
            pollfd poller{receiver, POLLIN, 0};
            QCOMPARE(::poll(&poller, 1, 5000), 1);
            char buffer[16];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            // For UDP, 0 means a datagram without payload, not a closed peer.
            QCOMPARE(::recvfrom(receiver, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length),
                     ssize_t(0));
            QCOMPARE(ntohl(from.sin_addr.s_addr), quint32(INADDR_LOOPBACK));
        }
        // A timeout, returned as 0, shows no fourth datagram came.
        pollfd poller{receiver, POLLIN, 0};
        QCOMPARE(::poll(&poller, 1, 100), 0);
        ::close(receiver);
    }
};

QTEST_GUILESS_MAIN(TestEmptyDatagram)
#include "test_EmptyDatagram.moc"
