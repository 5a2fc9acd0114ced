/*
 * Tests the parts of the network scan that need no other machine: the order of found machines, the
 * filter for host names, a scan cancelled before it starts, and the kernel's neighbour events. The
 * first three use no outside help. The last runs the ip command to create a virtual link and a
 * neighbour entry, so it needs the right to change the network of its namespace.
 */
#include "core/machines/NetworkScan.h"

#include <QProcess>
#include <QScopeGuard>
#include <QtTest>
#include <algorithm>
#include <sys/socket.h>

using namespace Qt::StringLiterals;

namespace {

quint32 Ip(int a, int b, int c, int d)
{
    return quint32(a) << 24 | quint32(b) << 16 | quint32(c) << 8 | quint32(d);
}

} // namespace

class TestNetworkScan : public QObject
{
    Q_OBJECT

private slots:
    void sortByAddress()
    {
        // Fills only the address and the family; the three texts between them stay empty.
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

    // A control character, C1 (U+0080 to U+009F) as much as C0, makes a name
    // no name: printed by -scan it would steer the terminal.
    void printableHostName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "printer.lan"
                               << "printer.lan";
        // U+00A0 is the first character after the C1 range and has to pass unchanged.
        QTest::newRow("umlaut and Latin-1 letters")
            << u"bür\u00F6-\u00A0\u00E9.lan"_s << u"bür\u00F6-\u00A0\u00E9.lan"_s;
        // The whole name is given up, not just the control character in it.
        QTest::newRow("C0 escape") << u"evil\u001B[2J.lan"_s << "";
        QTest::newRow("DEL") << u"evil\u007F.lan"_s << "";
        QTest::newRow("C1 CSI") << u"evil\u009B2J.lan"_s << "";
        // U+0080 and U+009F are the two ends of the C1 range, tried here at the first and last
        // place of the name.
        QTest::newRow("C1 first") << u"\u0080evil"_s << "";
        QTest::newRow("C1 last") << u"evil\u009F"_s << "";
        QTest::newRow("line break") << u"a\nb"_s << "";
    }
    void printableHostName()
    {
        QFETCH(QString, name);
        QTEST(PrintableHostName(name), "shown");
    }

    // A cancelled scan sends nothing more.
    void cancelledBeforeStart()
    {
        TNetworkScan scan;
        qint64 progress = 0;
        scan.Progress = [&progress](qint64 aDone, qint64) { progress = aDone; };
        // Cancelled before Run, which therefore must not clear the mark when it starts.
        scan.Cancel();
        QVERIFY(scan.Run({ScanRange(Ip(127, 0, 0, 1), 24)}).isEmpty());
        QCOMPARE(scan.PacketsSent(), 0);
        QCOMPARE(progress, 0);
    }

    // The kernel's news of a neighbour entry arrives without asking for the
    // table: a permanent entry added on a veth pair in the suite's private
    // namespace.
    void neighbourEventsReportNewEntries()
    {
        // Listens before the link and the entry exist, so their news cannot be missed.
        TNeighbourEvents events;
        // True only for exit code 0; a command that cannot be started gives a negative value and
        // counts as failed too.
        const auto ip = [](const QStringList& aArguments) {
            return QProcess::execute(QStringLiteral("ip"), aArguments) == 0;
        };
        QVERIFY(
            ip({QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("rzevents0"), QStringLiteral("type"),
                QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("rzevents1")}));
        // Set up once the link exists and run even when a QVERIFY below leaves the test early.
        // Deleting one end of a veth pair removes the other as well.
        const auto removeLink = qScopeGuard([] {
            QProcess::execute(QStringLiteral("ip"),
                              {QStringLiteral("link"), QStringLiteral("del"), QStringLiteral("rzevents0")});
        });
        QVERIFY(ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("rzevents0"), QStringLiteral("up")}));
        // With no state named, ip adds the entry as permanent, which is what the check of State
        // below expects.
        QVERIFY(
            ip({QStringLiteral("neigh"), QStringLiteral("add"), QStringLiteral("10.77.0.5"), QStringLiteral("lladdr"),
                QStringLiteral("02:00:00:00:77:05"), QStringLiteral("dev"), QStringLiteral("rzevents0")}));
        // Other entries may be reported too, and the wanted one may come in a later batch, so
        // batches are gathered until its address appears or 5 s have passed.
        QList<TNeighbour> news;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 5000 &&
               std::none_of(news.begin(), news.end(), [](const TNeighbour& n) { return n.Address == u"10.77.0.5"; }))
            news += events.Read(100);
        const auto entry =
            std::find_if(news.begin(), news.end(), [](const TNeighbour& n) { return n.Address == u"10.77.0.5"; });
        // The time may have run out, so this comes before the entry is dereferenced.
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
