/*
 * Builds socket addresses in three ways, from numeric text, from a raw sockaddr and from a local
 * socket name, and checks what the accessors then report. Input that cannot be represented gives
 * an invalid address rather than an error, so IsValid is the question to ask before the raw data
 * is read. The raw checks cast Data to the sockaddr type of the family and look at the very bytes
 * and length that bind or connect would receive.
 */
#include "platform/net/SocketAddress.h"

#include <QtTest>
#include <arpa/inet.h>
#include <cstddef>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>

class TestSocketAddress : public QObject
{
    Q_OBJECT

private slots:
    // What the probe and the scan ask of a numeric address.
    void fromNumeric_data()
    {
        QTest::addColumn<QString>("text");
        // Also decides the expected text: with 0 the address must be invalid, have family 0 and
        // give an empty Text.
        QTest::addColumn<int>("family");    // 0: not a numeric address
        // A letter that is absent is checked as well: its question must then be answered with
        // false.
        QTest::addColumn<QString>("flags"); // l loopback, u unspecified, m multicast, 4 IPv4-mapped
        QTest::addColumn<quint32>("ipv4");
        QTest::addColumn<QByteArray>("bytes"); // hex
        QTest::newRow("IPv4") << "10.0.0.5" << AF_INET << "" << 0x0A000005u << QByteArray("0a000005");
        QTest::newRow("IPv4 loopback") << "127.1.2.3" << AF_INET << "l" << 0x7F010203u << QByteArray("7f010203");
        QTest::newRow("IPv4 unspecified") << "0.0.0.0" << AF_INET << "u" << 0u << QByteArray("00000000");
        QTest::newRow("IPv4 multicast") << "239.255.255.250" << AF_INET << "m" << 0xEFFFFFFAu << QByteArray("effffffa");
        QTest::newRow("IPv6") << "2001:db8::1" << AF_INET6 << "" << 0u
                              << QByteArray("20010db8000000000000000000000001");
        QTest::newRow("IPv6 loopback") << "::1" << AF_INET6 << "l" << 0u
                                       << QByteArray("00000000000000000000000000000001");
        // 32 hex digits are the 16 zero bytes of an IPv6 address.
        QTest::newRow("IPv6 unspecified") << "::" << AF_INET6 << "u" << 0u << QByteArray(32, '0');
        QTest::newRow("IPv6 multicast") << "ff02::1" << AF_INET6 << "m" << 0u
                                        << QByteArray("ff020000000000000000000000000001");
        QTest::newRow("IPv4-mapped") << "::ffff:10.0.0.5" << AF_INET6 << "4" << 0x0A000005u
                                     << QByteArray("00000000000000000000ffff0a000005");
        // Mapped loopback carries no "l": IsLoopback stays false although Ipv4 gives 127.0.0.1.
        // Code that wants to treat both alike has to look at Ipv4 too.
        QTest::newRow("IPv4-mapped loopback")
            << "::ffff:127.0.0.1" << AF_INET6 << "4" << 0x7F000001u << QByteArray("00000000000000000000ffff7f000001");
        QTest::newRow("a name") << "printer.lan" << 0 << "" << 0u << QByteArray();
        // Unlike LookUpHost, which takes "fe80::1%1", FromNumeric refuses text with a zone.
        QTest::newRow("a zone is no part of it") << "fe80::1%eth0" << 0 << "" << 0u << QByteArray();
        QTest::newRow("blanks") << " 10.0.0.5" << 0 << "" << 0u << QByteArray();
        QTest::newRow("three parts") << "1.2.3" << 0 << "" << 0u << QByteArray();
        QTest::newRow("a part too large") << "300.1.1.1" << 0 << "" << 0u << QByteArray();
        QTest::newRow("empty") << "" << 0 << "" << 0u << QByteArray();
    }
    void fromNumeric()
    {
        QFETCH(QString, text);
        QFETCH(int, family);
        QFETCH(QString, flags);
        const TSocketAddress address = TSocketAddress::FromNumeric(text);
        QCOMPARE(address.IsValid(), family != 0);
        QCOMPARE(address.Family(), family);
        QCOMPARE(address.IsIPv4(), family == AF_INET);
        QCOMPARE(address.IsIPv6(), family == AF_INET6);
        QCOMPARE(address.IsLoopback(), flags.contains(u'l'));
        QCOMPARE(address.IsUnspecified(), flags.contains(u'u'));
        QCOMPARE(address.IsMulticast(), flags.contains(u'm'));
        QCOMPARE(address.IsV4Mapped(), flags.contains(u'4'));
        QTEST(address.Ipv4(), "ipv4");
        QTEST(address.Bytes().toHex(), "bytes");
        // Valid rows are written in the form Text produces, so the text has to come back
        // unchanged.
        if (family != 0)
            QCOMPARE(address.Text(), text);
        else
            QCOMPARE(address.Text(), QString());
    }

    // The scope is written as a number, and left out where the neighbour
    // table's form is wanted; the port goes where the family keeps it.
    void scopeAndPort()
    {
        // Zeroed first, so the port and the flow label hold no stray values when the structure is
        // taken over.
        sockaddr_in6 raw{};
        raw.sin6_family = AF_INET6;
        QCOMPARE(::inet_pton(AF_INET6, "fe80::1", &raw.sin6_addr), 1);
        raw.sin6_scope_id = 3;
        TSocketAddress address(&raw, sizeof raw);
        QCOMPARE(address.ScopeId(), 3u);
        QCOMPARE(address.Text(), QStringLiteral("fe80::1%3"));
        // false drops the scope from the text; the address itself still holds it.
        QCOMPARE(address.Text(false), QStringLiteral("fe80::1"));
        address.SetPort(4000);
        // SetPort takes the number in host order and stores it in network order, hence ntohs
        // before the comparison.
        QCOMPARE(ntohs(static_cast<const sockaddr_in6*>(address.Data())->sin6_port), 4000);

        TSocketAddress v4 = TSocketAddress::FromNumeric(QStringLiteral("10.0.0.5"));
        v4.SetPort(9);
        // The size is that of the family's own structure, not of the largest one an address can
        // hold.
        QCOMPARE(v4.Size(), int(sizeof(sockaddr_in)));
        QCOMPARE(ntohs(static_cast<const sockaddr_in*>(v4.Data())->sin_port), 9);
        // IPv4 has no scope, which is reported as 0.
        QCOMPARE(v4.ScopeId(), 0u);
    }

    // A path is ended by a zero, an abstract name is not; what does not fit
    // is no address.
    void localSockets_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("abstract");
        QTest::addColumn<bool>("valid");
        // On Linux sun_path has 108 bytes. A path may then be 107 bytes long, with its ending zero
        // as the last one, while the longest abstract name taken is 106 bytes and one of 107 is
        // refused.
        const int room = int(sizeof(sockaddr_un::sun_path));
        QTest::newRow("short path") << 14 << false << true;
        QTest::newRow("longest path") << room - 1 << false << true;
        QTest::newRow("path too long") << room << false << false;
        QTest::newRow("short abstract name") << 14 << true << true;
        QTest::newRow("longest abstract name") << room - 2 << true << true;
        QTest::newRow("abstract name too long") << room - 1 << true << false;
    }
    void localSockets()
    {
        QFETCH(int, length);
        QFETCH(bool, abstract);
        const QByteArray path(length, 'x');
        const TSocketAddress address = TSocketAddress::Local(path, abstract);
        QTEST(address.IsValid(), "valid");
        // An invalid address has no sockaddr_un to look into, so the row ends here.
        if (!address.IsValid())
            return;
        QCOMPARE(address.Family(), AF_UNIX);
        // The one extra byte is the ending zero of a path or the leading zero of an abstract name.
        // The exact length matters for abstract names, since the kernel counts every byte within
        // it as part of the name: 14 characters give the offset of sun_path plus 15, and padding
        // would make it another name.
        QCOMPARE(address.Size(), int(offsetof(sockaddr_un, sun_path)) + length + 1);
        const auto* raw = static_cast<const sockaddr_un*>(address.Data());
        // An abstract name begins after the zero byte that marks it as abstract.
        const int start = abstract ? 1 : 0;
        QCOMPARE(QByteArray(raw->sun_path + start, length), path);
        if (abstract)
            QCOMPARE(raw->sun_path[0], '\0');
        else
            QCOMPARE(raw->sun_path[length], '\0');
    }
};

QTEST_APPLESS_MAIN(TestSocketAddress)
#include "test_SocketAddress.moc"
