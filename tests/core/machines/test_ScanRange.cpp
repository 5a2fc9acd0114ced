/*
 * Checks how an address and a prefix length become the first and last host to scan, how an IPv4
 * number is printed, and that loopback is not offered as a network. Addresses are plain 32-bit
 * numbers throughout, so the expected bounds are built the same way as the input.
 */
#include "core/machines/ScanRange.h"

#include <QtTest>

namespace {

quint32 Ip(int a, int b, int c, int d)
{
    return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | quint32(d);
}

} // namespace

class TestScanRange : public QObject
{
    Q_OBJECT

private slots:
    void range_data()
    {
        QTest::addColumn<quint32>("address");
        QTest::addColumn<int>("prefix");
        QTest::addColumn<quint32>("first");
        QTest::addColumn<quint32>("last");
        QTest::addColumn<bool>("cut");
        QTest::newRow("/24") << Ip(192, 168, 1, 20) << 24 << Ip(192, 168, 1, 1) << Ip(192, 168, 1, 254) << false;
        QTest::newRow("/22 whole") << Ip(10, 0, 5, 9) << 22 << Ip(10, 0, 4, 1) << Ip(10, 0, 7, 254) << false;
        // A /22 clears the two low bits of the third part, so 130 starts at 128 and ends at 131.
        QTest::newRow("/16 cut to the /22 around us")
            << Ip(172, 16, 130, 7) << 16 << Ip(172, 16, 128, 1) << Ip(172, 16, 131, 254) << true;
        QTest::newRow("/8 cut") << Ip(10, 200, 3, 1) << 8 << Ip(10, 200, 0, 1) << Ip(10, 200, 3, 254) << true;
        QTest::newRow("/30") << Ip(10, 9, 9, 5) << 30 << Ip(10, 9, 9, 5) << Ip(10, 9, 9, 6) << false;
        QTest::newRow("/31 has two hosts") << Ip(10, 9, 9, 5) << 31 << Ip(10, 9, 9, 4) << Ip(10, 9, 9, 5) << false;
        // Last is one below First, which is how an empty range looks.
        QTest::newRow("/32 has none") << Ip(10, 9, 9, 5) << 32 << Ip(10, 9, 9, 5) << Ip(10, 9, 9, 4) << false;
        QTest::newRow("/0 cut") << Ip(1, 2, 3, 4) << 0 << Ip(1, 2, 0, 1) << Ip(1, 2, 3, 254) << true;
    }
    void range()
    {
        QFETCH(quint32, address);
        QFETCH(int, prefix);
        const TScanNetwork network = ScanRange(address, prefix);
        QTEST(network.First, "first");
        QTEST(network.Last, "last");
        QTEST(network.Cut, "cut");
        // The address and prefix come back as given, even where the range was cut.
        QCOMPARE(network.Address, address);
        QCOMPARE(network.Prefix, prefix);
    }

    void ipv4Text()
    {
        QCOMPARE(Ipv4Text(Ip(192, 168, 0, 255)), QStringLiteral("192.168.0.255"));
        QCOMPARE(Ipv4Text(0), QStringLiteral("0.0.0.0"));
    }

    // In the suite's private namespace only loopback is up: nothing to scan.
    void loopbackIsNoNetwork()
    {
        for (const TScanNetwork& network : LocalNetworks())
            QVERIFY2(network.Interface != QStringLiteral("lo"), qPrintable(network.Interface));
    }
};

QTEST_GUILESS_MAIN(TestScanRange)
#include "test_ScanRange.moc"
