/*
 * Sends datagrams from a TUdpClient to receivers on the loopback addresses and checks what
 * arrives, from which source, and which errors are thrown. A client is set up first (bound
 * address, broadcast), then opened with SetActive, and resolves the host when Broadcast is called.
 * A bad bound address therefore shows in SetActive and a bad host in Broadcast, both as
 * ESocketError. The socket's family follows the destination, so a send may replace the open
 * socket, which the descriptor counts make visible.
 */
#include "platform/net/UdpClient.h"

#include "ExpectException.h"
#include "UdpReceiver.h"

#include <QDir>
#include <QtTest>

#include <netdb.h>

namespace {

// Open descriptors of this process.
int OpenDescriptors()
{
    // Listing the directory opens a descriptor of its own, which is counted too. It is in every
    // count alike, so compare two counts and do not rely on a single one.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// The tests that need the resolver's answers run under with_files_resolver.sh,
// which gives this process a hosts file of its own and no other source.
bool UnderFilesResolver()
{
    // Asked by single tests and rows rather than for the whole class, so the ones that need no
    // names also run without the script.
    return qEnvironmentVariableIsSet("ROUZEL_FILES_RESOLVER");
}

} // namespace

class TestUdpClient : public QObject
{
    Q_OBJECT

private slots:
    void sendsOneDatagramWithBroadcastOn()
    {
        TUdpReceiver receiver;
        TUdpClient client;
        client.SetBroadcastEnabled(true);
        client.SetActive(true);
        const QByteArray data(102, 'x');
        client.Broadcast(data, receiver.Port(), QStringLiteral("127.0.0.1"));
        QCOMPARE(receiver.Receive(), QList<QByteArray>{data});

        int on = 0;
        socklen_t len = sizeof on;
        // The client's socket is the only other UDP socket of this process; find it by probing.
        bool found = false;
        // Starts after the three standard streams. getsockopt fails on numbers that are closed or
        // are no sockets, so those are passed over, and the receiver's socket is told apart by its
        // broadcast option, which must be on for a match.
        for (int fd = 3; fd < 1024 && !found; ++fd) {
            int type = 0;
            socklen_t tl = sizeof type;
            if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &tl) == 0 && type == SOCK_DGRAM &&
                ::getsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, &len) == 0 && on)
                found = true;
        }
        QVERIFY(found);
    }

    void hostForms_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("address");
        // Without a host the datagram goes to everyone on the local network: empty text and text
        // of nothing but blanks both mean the limited broadcast address.
        QTest::newRow("empty") << ""
                               << "255.255.255.255";
        QTest::newRow("blanks") << "  \t "
                                << "255.255.255.255";
        // The case of localhost does not matter.
        QTest::newRow("localhost") << "LocalHost"
                                   << "127.0.0.1";
        QTest::newRow("localhost with blanks") << "  localhost\r\n"
                                               << "127.0.0.1";
        QTest::newRow("dotted") << "127.0.0.9"
                                << "127.0.0.9";
        QTest::newRow("dotted with blanks") << " 127.1.2.3 "
                                            << "127.1.2.3";
        QTest::newRow("IPv6 loopback") << "::1"
                                       << "::1";
        QTest::newRow("IPv6 with blanks") << " ::1 "
                                          << "::1";
        // An interface name after % is turned into its index; lo has index 1 on Linux.
        QTest::newRow("IPv6 multicast, scope by name") << "ff02::1%lo"
                                                       << "ff02::1%1";
        QTest::newRow("IPv6 link-local, scope by number") << "fe80::1%1"
                                                          << "fe80::1%1";
        QTest::newRow("name with only an IPv6 address") << "only-six.rouzel.test"
                                                        << "::1";
        QTest::newRow("name with both: IPv4 first") << "both.rouzel.test"
                                                    << "127.0.0.5";
    }
    void hostForms()
    {
        QFETCH(QString, host);
        QFETCH(QString, address);
        if (host.endsWith(QLatin1String(".rouzel.test")) && !UnderFilesResolver())
            QFAIL("run through ctest: the names come from the hosts file with_files_resolver.sh sets up");
        // ResolveHost is static, so the forms are checked without opening a socket.
        QCOMPARE(TUdpClient::ResolveHost(host).Text(), address);
    }

    void blanksAroundHostStillDeliver()
    {
        TUdpReceiver receiver;
        TUdpClient client;
        client.SetActive(true);
        client.Broadcast(QByteArray(102, 'y'), receiver.Port(), QStringLiteral("  localhost  "));
        QCOMPARE(receiver.Receive().size(), 1);
    }

    void unresolvableHost()
    {
        QVERIFY2(UnderFilesResolver(), "run through ctest: only with_files_resolver.sh makes the resolver answer "
                                       "not-found instead of failing to reach a name server");
        TUdpClient client;
        client.SetActive(true);
        // Opening has already succeeded at this point: the host is looked at during the send. The
        // message holds the resolver's code, so EAI_NONAME has to reach the exception unchanged.
        VERIFY_THROWS_MESSAGE(ESocketError,
                              QStringLiteral("Socket-Fehler # %1: Host nicht gefunden.\r\n").arg(EAI_NONAME),
                              client.Broadcast(QByteArray(102, 'z'), 9, QStringLiteral("no-such-host.invalid")));
    }

    void bindFailures_data()
    {
        QTest::addColumn<QString>("boundIp");
        QTest::newRow("not of this machine") << "192.0.2.1";
        // Text that is no address fails with the same message as an address that cannot be bound.
        QTest::newRow("not an address") << "my-laptop";
        QTest::newRow("five parts") << "127.0.0.1.1";
        QTest::newRow("IPv6 not of this machine") << "2001:db8::1";
        QTest::newRow("IPv6 malformed") << "::1::2";
    }
    void bindFailures()
    {
        QFETCH(QString, boundIp);
        TUdpClient client;
        client.SetBoundIP(boundIp);
        // SetBoundIP itself accepts any text; the error comes when the socket is opened.
        VERIFY_THROWS_MESSAGE(
            ESocketError,
            QStringLiteral("Socket konnte nicht gebunden werden. Adresse und Port werden bereits verwendet."),
            client.SetActive(true));
    }

    void boundAddressIsSource_data()
    {
        QTest::addColumn<QString>("boundIp");
        QTest::addColumn<QString>("source");
        // Every 127/8 address is this machine's; 127.0.0.2 is not the one the system would pick.
        QTest::newRow("127.0.0.2") << "127.0.0.2"
                                   << "127.0.0.2";
        QTest::newRow("127.0.0.1") << "127.0.0.1"
                                   << "127.0.0.1";
    }
    void boundAddressIsSource()
    {
        QFETCH(QString, boundIp);
        QFETCH(QString, source);
        TUdpReceiver receiver;
        TUdpClient client;
        client.SetBoundIP(boundIp);
        client.SetActive(true);
        client.Broadcast(QByteArray(102, 'b'), receiver.Port(), QStringLiteral("127.0.0.1"));
        QCOMPARE(receiver.Receive().size(), 1);
        // The receiver sees the address the client was bound to, even where the system would have
        // chosen 127.0.0.1.
        QCOMPARE(receiver.Sources(), QStringList{source});
    }

    void reopenClosesPreviousSocket()
    {
        TUdpReceiver receiver;
        // Taken after the receiver is made, so its descriptor is part of the base and the
        // differences below come from the client.
        const int before = OpenDescriptors();
        {
            TUdpClient client;
            for (int round = 0; round < 3; ++round) {
                // In the first round the client has never been opened, so closing must do nothing.
                // In the later rounds it closes the socket of the round before; without that the
                // count would grow with each round.
                client.SetActive(false);
                client.SetActive(true);
                client.Broadcast(QByteArray(102, 'r'), receiver.Port(), QStringLiteral("127.0.0.1"));
                QCOMPARE(OpenDescriptors(), before + 1);
            }
            // A send to IPv6 opens its socket in place of the IPv4 one.
            TUdpReceiver six(AF_INET6);
            client.Broadcast(QByteArray(102, 's'), six.Port(), QStringLiteral("::1"));
            QCOMPARE(six.Receive().size(), 1);
            QCOMPARE(OpenDescriptors(), before + 2); // the client's socket and the second receiver
            client.SetActive(false);
            // The second receiver is what remains above the base.
            QCOMPARE(OpenDescriptors(), before + 1);
            // Opened again so that the destructor has a socket to close.
            client.SetActive(true);
        }
        QCOMPARE(OpenDescriptors(), before); // the destructor closes it
        // One datagram from each of the three rounds; the fourth went to the IPv6 receiver.
        QCOMPARE(receiver.Receive().size(), 3);
    }

    void ipv6Destinations_data()
    {
        QTest::addColumn<QString>("boundIp");
        QTest::addColumn<QString>("host");
        // An empty bound address leaves the choice of the source to the system.
        QTest::newRow("unbound to ::1") << ""
                                        << "::1";
        QTest::newRow("bound to ::1") << "::1"
                                      << "::1";
        QTest::newRow("bound to ::1, localhost") << "::1"
                                                 << "localhost";
        QTest::newRow("unbound to a name with only ::1") << ""
                                                         << "only-six.rouzel.test";
    }
    void ipv6Destinations()
    {
        QFETCH(QString, boundIp);
        QFETCH(QString, host);
        if (host.endsWith(QLatin1String(".rouzel.test")) && !UnderFilesResolver())
            QFAIL("run through ctest: the names come from the hosts file with_files_resolver.sh sets up");
        TUdpReceiver receiver(AF_INET6);
        TUdpClient client;
        client.SetBoundIP(boundIp);
        // IPv6 knows no broadcast, but having the option on must not keep an IPv6 send from
        // working.
        client.SetBroadcastEnabled(true);
        client.SetActive(true);
        const QByteArray data(108, 'v');
        client.Broadcast(data, receiver.Port(), host);
        QCOMPARE(receiver.Receive(), QList<QByteArray>{data});
        QCOMPARE(receiver.Sources(), QStringList{QStringLiteral("::1")});
    }

    void ipv4BoundCannotReachIPv6()
    {
        TUdpClient client;
        client.SetBoundIP(QStringLiteral("127.0.0.1"));
        client.SetActive(true);
        // The words are those of an unknown host, but the code is EAI_ADDRFAMILY: the address is
        // valid and merely of a family the bound socket cannot send to.
        VERIFY_THROWS_MESSAGE(ESocketError,
                              QStringLiteral("Socket-Fehler # %1: Host nicht gefunden.\r\n").arg(EAI_ADDRFAMILY),
                              client.Broadcast(QByteArray(102, 'n'), 9, QStringLiteral("::1")));
    }
};

QTEST_APPLESS_MAIN(TestUdpClient)
#include "test_UdpClient.moc"
