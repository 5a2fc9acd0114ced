#include "core/machines/ScanPace.h"
#include "core/machines/NetworkScan.h"

#include <QtTest>
#include <algorithm>

class TestScanPace : public QObject
{
    Q_OBJECT

private slots:
    // The wire as the kernel fills it when nothing answers: each address
    // sent at t puts an ARP request on it at t, t+1 s and t+2 s. The scan's
    // own pace, sending each packet the moment it is due, must keep every
    // second of that under 400 packets, and still be quick about it.
    void paceKeepsTheWireBudget_data()
    {
        QTest::addColumn<int>("addresses");
        QTest::addColumn<qint64>("lastSendAtMostUs");
        QTest::newRow("/24") << 253 << qint64(700000);
        QTest::newRow("/22") << 1021 << qint64(6800000);
        QTest::newRow("/22 twice over") << 2042 << qint64(16000000);
    }
    void paceKeepsTheWireBudget()
    {
        QFETCH(int, addresses);
        const TNetworkScan defaults;
        TScanPace pace(defaults.AddressesPerSecond, defaults.WindowAddresses);
        QList<qint64> wire;
        qint64 now = 0;
        for (int i = 0; i < addresses; ++i) {
            now = qMax(now, pace.NextDue());
            pace.Sent(now);
            for (int retry = 0; retry < 3; ++retry)
                wire.append(now + retry * 1000000);
        }
        QFETCH(qint64, lastSendAtMostUs);
        QVERIFY2(now <= lastSendAtMostUs, qPrintable(QString::number(now)));
        std::sort(wire.begin(), wire.end());
        qsizetype most = 0;
        for (qsizetype first = 0, last = 0; last < wire.size(); ++last) {
            while (wire[last] - wire[first] >= 1000000)
                ++first;
            most = qMax(most, last - first + 1);
        }
        QVERIFY2(most <= 400, qPrintable(QString::number(most)));
        QVERIFY2(most >= qMin(addresses, defaults.WindowAddresses) * 9 / 10, qPrintable(QString::number(most)));
    }

    // Woken late, the scan catches up by one packet, not by a burst.
    void paceAfterALateWakeUp()
    {
        TScanPace pace(100, 1000);
        pace.Sent(0);
        QCOMPARE(pace.NextDue(), 10000);
        pace.Sent(500000);
        QCOMPARE(pace.NextDue(), 500000);
        pace.Sent(500000);
        QCOMPARE(pace.NextDue(), 510000);
    }
};

QTEST_GUILESS_MAIN(TestScanPace)
#include "test_ScanPace.moc"
