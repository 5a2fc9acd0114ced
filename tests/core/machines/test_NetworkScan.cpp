#include "core/machines/NetworkScan.h"

#include "ExpectException.h"
#include "TestFiles.h"
#include "platform/files/TextFile.h"

#include <QProcess>
#include <QScopeGuard>
#include <QtTest>
#include <algorithm>
#include <sys/socket.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

quint32 Ip(int a, int b, int c, int d)
{
    return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | quint32(d);
}

// Lines as Debian's ieee-data ships them, trimmed to a few makers.
const QByteArray OuiTxt = "OUI/MA-L                                                    Organization                 \n"
                          "company_id                                                  Organization                 \n"
                          "                                                            Address                      \n"
                          "\n"
                          "00-22-72   (hex)\t\tAmerican Micro-Fuel Device Corp.\n"
                          "002272     (base 16)\t\tAmerican Micro-Fuel Device Corp.\n"
                          "\t\t\t\t2181 Buchanan Loop\n"
                          "\n"
                          "A4-5E-60   (hex)\t\tApple, Inc.\r\n"
                          "A45E60     (base 16)\t\tApple, Inc.\r\n"
                          "\n"
                          "08-00-27   (hex)\t\tPCS Systemtechnik GmbH\n";
const QByteArray OuiCsv = "Registry,Assignment,Organization Name,Organization Address\n"
                          "MA-L,002272,American Micro-Fuel Device Corp.,2181 Buchanan Loop Ferndale WA US 98248 \n"
                          "MA-L,A45E60,\"Apple, Inc.\",1 Infinite Loop Cupertino CA US 95014 \n"
                          "MA-L,F4F5E8,\"Google, Inc. \"\"Nest\"\"\",1600 Amphitheatre Parkway\n"
                          "MA-M,0055DA1,Shinko Technos co.,ltd.,Osaka JP\n";

} // namespace

class TestNetworkScan : public QObject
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
        QTest::newRow("/16 cut to the /22 around us")
            << Ip(172, 16, 130, 7) << 16 << Ip(172, 16, 128, 1) << Ip(172, 16, 131, 254) << true;
        QTest::newRow("/8 cut") << Ip(10, 200, 3, 1) << 8 << Ip(10, 200, 0, 1) << Ip(10, 200, 3, 254) << true;
        QTest::newRow("/30") << Ip(10, 9, 9, 5) << 30 << Ip(10, 9, 9, 5) << Ip(10, 9, 9, 6) << false;
        QTest::newRow("/31 has two hosts") << Ip(10, 9, 9, 5) << 31 << Ip(10, 9, 9, 4) << Ip(10, 9, 9, 5) << false;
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
        QCOMPARE(network.Address, address);
        QCOMPARE(network.Prefix, prefix);
    }

    void ipv4Text()
    {
        QCOMPARE(Ipv4Text(Ip(192, 168, 0, 255)), QStringLiteral("192.168.0.255"));
        QCOMPARE(Ipv4Text(0), QStringLiteral("0.0.0.0"));
    }

    void sortByAddress()
    {
        const auto m = [](const char* aAddress, int aFamily) {
            return TFoundMachine{QString::fromLatin1(aAddress), QString(), QString(), QString(), aFamily};
        };
        QList<TFoundMachine> machines{m("fe80::1", AF_INET6), m("10.0.0.10", AF_INET),    m("10.0.0.9", AF_INET),
                                      m("10.0.1.1", AF_INET), m("2001:db8::1", AF_INET6), m("9.255.255.255", AF_INET)};
        SortByAddress(machines);
        QStringList order;
        for (const TFoundMachine& machine : machines)
            order.append(machine.Address);
        QCOMPARE(order,
                 (QStringList{QStringLiteral("9.255.255.255"), QStringLiteral("10.0.0.9"), QStringLiteral("10.0.0.10"),
                              QStringLiteral("10.0.1.1"), QStringLiteral("2001:db8::1"), QStringLiteral("fe80::1")}));
    }

    void makers_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("maker");
        QTest::newRow("txt") << OuiTxt << "00:22:72:01:02:03"
                             << "American Micro-Fuel Device Corp.";
        QTest::newRow("txt, lower case, dashes, CR LF") << OuiTxt << "a4-5e-60-ff-ff-ff"
                                                        << "Apple, Inc.";
        QTest::newRow("txt, last line") << OuiTxt << "08:00:27:00:00:01"
                                        << "PCS Systemtechnik GmbH";
        QTest::newRow("txt, unknown") << OuiTxt << "00:00:01:00:00:00"
                                      << "";
        QTest::newRow("csv") << OuiCsv << "00:22:72:01:02:03"
                             << "American Micro-Fuel Device Corp.";
        QTest::newRow("csv quoted comma") << OuiCsv << "A4:5E:60:00:00:00"
                                          << "Apple, Inc.";
        QTest::newRow("csv doubled quotes") << OuiCsv << "F4:F5:E8:00:00:00"
                                            << "Google, Inc. \"Nest\"";
        QTest::newRow("csv, only MA-L blocks") << OuiCsv << "00:55:DA:10:00:00"
                                               << "";
        QTest::newRow("csv header is no maker") << OuiCsv << "00:00:00:00:00:00"
                                                << "";
    }
    void makers()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, mac);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oui"));
        WriteFile(path, file);
        TOuiTable table;
        table.Load({dir.filePath(QStringLiteral("missing.txt")), path});
        QTEST(table.Maker(mac), "maker");
    }

    void noFileNoMakers()
    {
        QTemporaryDir dir;
        TOuiTable table;
        table.Load({dir.filePath(QStringLiteral("oui.txt")), dir.filePath(QStringLiteral("oui.csv"))});
        QCOMPARE(table.Count(), 0);
        QCOMPARE(table.Maker(QStringLiteral("00:22:72:01:02:03")), QString());
    }

    // Only a regular file below the cap of text files is read; anything else
    // there is refused at once, never waited for and never read whole.
    void makersFromNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("directory") << "dir";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("larger than the cap") << "large";
    }
    void makersFromNoRegularFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("oui.txt"));
        QString reason = QStringLiteral("it is not a regular file.");
        if (kind == u"fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == u"dir") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == u"zero") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else {
            // Sparse: no disk is used.
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly));
            QVERIFY(big.resize(MaxTextFileSize + 1));
            reason = QStringLiteral("it is larger than 256 MiB.");
        }
        TOuiTable table;
        VERIFY_THROWS_MESSAGE(EFileException, QStringLiteral("Unable to read %1: %2").arg(path, reason),
                              table.Load({path, dir.filePath(QStringLiteral("oui.csv"))}));
        QCOMPARE(table.Count(), 0);
    }

    // A control character, C1 (U+0080 to U+009F) as much as C0, makes a name
    // no name: printed by -scan it would steer the terminal.
    void printableHostName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "printer.lan"
                               << "printer.lan";
        QTest::newRow("umlaut and Latin-1 letters")
            << u"bür\u00F6-\u00A0\u00E9.lan"_s << u"bür\u00F6-\u00A0\u00E9.lan"_s;
        QTest::newRow("C0 escape") << u"evil\u001B[2J.lan"_s << "";
        QTest::newRow("DEL") << u"evil\u007F.lan"_s << "";
        QTest::newRow("C1 CSI") << u"evil\u009B2J.lan"_s << "";
        QTest::newRow("C1 first") << u"\u0080evil"_s << "";
        QTest::newRow("C1 last") << u"evil\u009F"_s << "";
        QTest::newRow("line break") << u"a\nb"_s << "";
    }
    void printableHostName()
    {
        QFETCH(QString, name);
        QTEST(PrintableHostName(name), "shown");
    }

    // In the suite's private namespace only loopback is up: nothing to scan.
    void loopbackIsNoNetwork()
    {
        for (const TScanNetwork& network : LocalNetworks())
            QVERIFY2(network.Interface != QStringLiteral("lo"), qPrintable(network.Interface));
    }

    // A cancelled scan sends nothing more.
    void cancelledBeforeStart()
    {
        TNetworkScan scan;
        qint64 progress = 0;
        scan.Progress = [&progress](qint64 aDone, qint64) { progress = aDone; };
        scan.Cancel();
        QVERIFY(scan.Run({ScanRange(Ip(127, 0, 0, 1), 24)}).isEmpty());
        QCOMPARE(scan.PacketsSent(), 0);
        QCOMPARE(progress, 0);
    }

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

    // The kernel's news of a neighbour entry arrives without asking for the
    // table: a permanent entry added on a veth pair in the suite's private
    // namespace.
    void neighbourEventsReportNewEntries()
    {
        TNeighbourEvents events;
        const auto ip = [](const QStringList& aArguments) {
            return QProcess::execute(QStringLiteral("ip"), aArguments) == 0;
        };
        QVERIFY(
            ip({QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("rzevents0"), QStringLiteral("type"),
                QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("rzevents1")}));
        const auto removeLink = qScopeGuard([] {
            QProcess::execute(QStringLiteral("ip"),
                              {QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("rzevents0")});
        });
        QVERIFY(ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("rzevents0"), QStringLiteral("up")}));
        QVERIFY(
            ip({QStringLiteral("neigh"), QStringLiteral("add"), QStringLiteral("10.77.0.5"), QStringLiteral("lladdr"),
                QStringLiteral("02:00:00:00:77:05"), QStringLiteral("dev"), QStringLiteral("rzevents0")}));
        QList<TNeighbour> news;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000 &&
               std::none_of(news.begin(), news.end(), [](const TNeighbour& n) { return n.Address == u"10.77.0.5"; }))
            news += events.Read(100);
        const auto entry =
            std::find_if(news.begin(), news.end(), [](const TNeighbour& n) { return n.Address == u"10.77.0.5"; });
        QVERIFY(entry != news.end());
        QCOMPARE(entry->Mac, QStringLiteral("02:00:00:00:77:05"));
        QCOMPARE(entry->State, TNeighbourState::Permanent);
        QCOMPARE(entry->Family, AF_INET);
        QVERIFY(!events.TakeOverflow());
        // Nothing more happened: the time runs out and nothing is reported.
        QVERIFY(events.Read(50).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestNetworkScan)
#include "test_NetworkScan.moc"
