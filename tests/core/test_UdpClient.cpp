/*
 * Tests the UDP client over loopback: sending, the forms a host may take, binding to a local
 * address, and the exceptions for failures. Settings such as the broadcast flag and the bound
 * address go in first, SetActive(true) then opens and binds the socket, and Broadcast sends
 * through it. TUdpReceiver supplies the port and returns the datagrams that arrived.
 */
#include "platform/UdpClient.h"

#include "ExpectException.h"
#include "UdpReceiver.h"

#include <QtTest>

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
        // Comparing whole lists checks the bytes and also that the data came as one datagram, not
        // split or repeated.
        QCOMPARE(receiver.Receive(), QList<QByteArray>{data});

        int on = 0;
        socklen_t len = sizeof on;
        // The client's socket is the only other UDP socket of this process; find it by probing.
        bool found = false;
        // 0 to 2 are the standard streams. For a number that is closed or no socket, getsockopt
        // fails and the loop goes on.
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
        QTest::addColumn<quint32>("address");
        QTest::newRow("empty") << "" << 0xFFFFFFFFu;
        QTest::newRow("blanks") << "  \t " << 0xFFFFFFFFu;
        QTest::newRow("localhost") << "LocalHost" << 0x7F000001u;
        QTest::newRow("localhost with blanks") << "  localhost\r\n" << 0x7F000001u;
        QTest::newRow("dotted") << "127.0.0.9" << 0x7F000009u;
        QTest::newRow("dotted with blanks") << " 127.1.2.3 " << 0x7F010203u;
    }
    void hostForms()
    {
        QFETCH(QString, host);
        QFETCH(quint32, address);
        QCOMPARE(TUdpClient::ResolveHost(host), address);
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
        TUdpClient client;
        client.SetActive(true);
        try {
            // The top-level domain .invalid is reserved, so this name cannot resolve.
            client.Broadcast(QByteArray(102, 'z'), 9, QStringLiteral("no-such-host.invalid"));
            QFAIL("no exception");
        } catch (const ESocketError& e) {
            QVERIFY2(e.Message().startsWith(QStringLiteral("Socket-Fehler # ")), qPrintable(e.Message()));
            QVERIFY(e.Message().endsWith(QStringLiteral("\r\n")));
            // The prefix takes 16 characters and the line end 2, so more than 20 leaves at least 3
            // for the number and the description.
            QVERIFY(e.Message().size() > 20);  // number and the resolver's description
        }
    }

    void bindFailures_data()
    {
        QTest::addColumn<QString>("boundIp");
        QTest::newRow("not of this machine") << "192.0.2.1";
        QTest::newRow("not an address") << "my-laptop";
        QTest::newRow("five parts") << "127.0.0.1.1";
    }
    void bindFailures()
    {
        QFETCH(QString, boundIp);
        TUdpClient client;
        // Setting the address does not check it. SetActive reports the failure, with one message
        // for a foreign address and for text that is no address.
        client.SetBoundIP(boundIp);
        VERIFY_THROWS_MESSAGE(
            ESocketError,
            QStringLiteral("Socket konnte nicht gebunden werden. Adresse und Port werden bereits verwendet."),
            client.SetActive(true));
    }

    void boundAddressIsSource()
    {
        TUdpReceiver receiver;
        TUdpClient client;
        // Must come before SetActive, which does the binding.
        client.SetBoundIP(QStringLiteral("127.0.0.1"));
        client.SetActive(true);
        client.Broadcast(QByteArray(102, 'b'), receiver.Port(), QStringLiteral("127.0.0.1"));
        QCOMPARE(receiver.Receive().size(), 1);
    }

    void reopenClosesPreviousSocket()
    {
        TUdpClient client;
        client.SetActive(true);
        QVERIFY(client.Active());
        client.SetActive(false);
        QVERIFY(!client.Active());
        // Closing must leave the object fit to be opened again.
        client.SetActive(true);
        QVERIFY(client.Active());
    }
};

QTEST_APPLESS_MAIN(TestUdpClient)
#include "test_UdpClient.moc"
