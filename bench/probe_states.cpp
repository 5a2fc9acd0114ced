// The machines' states at scale, as the window drives them: the monitor with
// the real probe over a list of favourites, active from the start (the window
// visible). Prints when every state was first known, how often each was
// refreshed, how often a machine that is there was shown down, and the
// packets on the wire (the interface's counters). Run by run-states.sh inside
// the network it builds; sends only there.
//   probe_states LIST INTERFACE SECONDS
// LIST: one favourite a line, "name address mac group" (group: up, arp, silent).
#include "core/machines/MachineMonitor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Reads one of the kernel's counters for the interface, a number as text with a line end. The
// result is -1 when the file cannot be opened.
qint64 Counter(const QString& aInterface, const char* aName)
{
    QFile file(QStringLiteral("/sys/class/net/%1/statistics/%2").arg(aInterface, QString::fromLatin1(aName)));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : -1;
}

// The real probe, with the end of each round noted.
class TTimedProbe final : public IMachineProbe
{
public:
    // The clock is kept by reference, so it must outlive the probe; the wrapped probe is shared
    // with the caller, who reads its budget after the run.
    TTimedProbe(std::shared_ptr<TNetworkProbe> aProbe, const QElapsedTimer& aClock)
        : FProbe(std::move(aProbe)), FClock(aClock)
    {
    }
    TProbeVerdict Probe(const QString& aAddress, const QString& aMac) override
    {
        const qint64 start = FClock.elapsed();
        const TProbeVerdict verdict = FProbe->Probe(aAddress, aMac);
        // The lock is taken only after the real probe has returned, so rounds running at the same
        // time do not wait for each other. Start and end are noted together here, which means that
        // a round still running when the lists are read appears in neither.
        const QMutexLocker lock(&FMutex);
        FStarts[aAddress].append(start);
        FRounds[aAddress].append(FClock.elapsed());
        return verdict;
    }
    // Takes no lock, so a cancel is passed on even while another thread is noting its round.
    void Cancel() override { FProbe->Cancel(); }
    QHash<QString, QList<qint64>> Rounds()
    {
        // The copy is made under the lock, so the caller can walk through it while further rounds
        // are being added.
        const QMutexLocker lock(&FMutex);
        return FRounds;
    }
    QHash<QString, QList<qint64>> Starts()
    {
        const QMutexLocker lock(&FMutex);
        return FStarts;
    }

private:
    std::shared_ptr<TNetworkProbe> FProbe;
    const QElapsedTimer& FClock;
    QMutex FMutex;
    QHash<QString, QList<qint64>> FRounds; // when each round ended
    QHash<QString, QList<qint64>> FStarts;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s LIST INTERFACE SECONDS\n", argv[0]);
        return 2;
    }
    QFile list(QString::fromLocal8Bit(argv[1]));
    if (!list.open(QIODevice::ReadOnly))
        return 2;
    QList<TWaitTarget> targets;
    QHash<QString, QString> groupOf;
    for (const QByteArray& line : list.readAll().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // Only lines with exactly four fields count. This also drops the empty piece that split
        // leaves after a final line end.
        if (f.size() != 4)
            continue;
        targets.append({QString::fromLatin1(f[0]), QString::fromLatin1(f[1]), QString::fromLatin1(f[2])});
        groupOf.insert(QString::fromLatin1(f[0]), QString::fromLatin1(f[3]));
    }
    const QString interface = QString::fromLocal8Bit(argv[2]);
    const int seconds = QByteArray(argv[3]).toInt();

    QElapsedTimer clock;
    clock.start();
    auto network = std::make_shared<TNetworkProbe>();
    auto probe = std::make_shared<TTimedProbe>(network, clock);
    TMachineMonitor monitor(probe);
    // The monitor reads the list through a reference. It is declared after targets and so
    // destroyed before it.
    monitor.SetTargetSource([&targets] { return targets; });

    qint64 allKnownMs = -1;
    QHash<QString, int> downWhileThere; // an up or ARP-only machine shown down
    QHash<QString, qint64> firstKnown;
    QObject::connect(&monitor.States(), &TMachineStates::StateChanged, [&](const QString& aName) {
        // A state without a record, or with no valid Since, does not yet count as known.
        const TStateRecord* record = monitor.States().State(aName);
        if (!record || !record->Since.isValid())
            return;
        // Only the number of distinct names is used: a repeated change replaces the time and
        // leaves the size as it was.
        firstKnown.insert(aName, clock.elapsed());
        if (record->State == TFavouriteState::Down && groupOf.value(aName) != u"silent")
            ++downWhileThere[aName];
        // Set once, when the last name arrives. Names in LIST must differ, because two lines with
        // the same name count twice in targets but once in firstKnown.
        if (allKnownMs < 0 && firstKnown.size() == targets.size())
            allKnownMs = clock.elapsed();
    });

    // The counters run from before this program, so their values are taken before the monitor
    // becomes active and subtracted at the end.
    const qint64 tx0 = Counter(interface, "tx_packets");
    const qint64 rx0 = Counter(interface, "rx_packets");
    qint64 lastTx = tx0;
    qint64 lastRx = rx0;
    qint64 peakTx = 0;
    qint64 peakAll = 0;
    QTimer second;
    second.setInterval(1000);
    QObject::connect(&second, &QTimer::timeout, [&] {
        const qint64 tx = Counter(interface, "tx_packets");
        const qint64 rx = Counter(interface, "rx_packets");
        // Each tick compares with the tick before: 1000 and then 1120 sent packets make 120 for
        // that second. The peak both ways is the largest sum within one second, not the sum of two
        // separate peaks.
        peakTx = qMax(peakTx, tx - lastTx);
        peakAll = qMax(peakAll, tx - lastTx + rx - lastRx);
        lastTx = tx;
        lastRx = rx;
    });
    second.start();
    monitor.SetActive(true);
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    // Measured from the start of the clock, so the rates below also include the short setup before
    // the monitor became active.
    const double elapsed = clock.elapsed() / 1000.0;
    const qint64 tx = Counter(interface, "tx_packets") - tx0;
    const qint64 rx = Counter(interface, "rx_packets") - rx0;

    // Between two verdicts of one favourite, and between two round starts.
    qint64 longestGap = 0;
    // The lists are keyed by address, so favourites with the same address are measured as one. An
    // address with a single round adds to the count but gives no gap.
    qint64 rounds = 0;
    const auto all = probe->Rounds();
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        rounds += it->size();
        for (qsizetype i = 1; i < it->size(); ++i)
            longestGap = qMax(longestGap, it->at(i) - it->at(i - 1));
    }
    // -1 means no gap yet, so that the first one is taken as it is. Starts at 0, 5000 and 12000 ms
    // give gaps of 5000 and 7000, the shortest and the longest.
    qint64 shortestStartGap = -1;
    qint64 longestStartGap = 0;
    const auto starts = probe->Starts();
    for (auto it = starts.cbegin(); it != starts.cend(); ++it)
        for (qsizetype i = 1; i < it->size(); ++i) {
            const qint64 gap = it->at(i) - it->at(i - 1);
            longestStartGap = qMax(longestStartGap, gap);
            shortestStartGap = shortestStartGap < 0 ? gap : qMin(shortestStartGap, gap);
        }
    // Counts by group and then by state. A favourite without a record is left out of the table, so
    // a row can add up to less than its group.
    QHash<QString, QHash<int, int>> finalStates;
    for (const TWaitTarget& target : targets)
        if (const TStateRecord* record = monitor.States().State(target.Name))
            ++finalStates[groupOf.value(target.Name)][int(record->State)];
    int flips = 0;
    for (const int n : downWhileThere)
        flips += n;

    std::printf("favourites: %lld, run: %.1f s, rounds: %lld\n", static_cast<long long>(targets.size()), elapsed,
                static_cast<long long>(rounds));
    if (allKnownMs < 0)
        std::printf("time to all known: not all known\n");
    else
        std::printf("time to all known: %.2f s\n", allKnownMs / 1000.0);
    std::printf("between two round starts of one favourite: %.1f to %.1f s\n", shortestStartGap / 1000.0,
                longestStartGap / 1000.0);
    std::printf("longest time between two verdicts of one favourite: %.1f s\n", longestGap / 1000.0);
    std::printf("our probe packets (budget): %lld, %.1f/s\n", static_cast<long long>(network->Budget.Taken()),
                network->Budget.Taken() / elapsed);
    std::printf("on the wire, sent (ARP included): %lld, %.1f/s, busiest second %lld\n", static_cast<long long>(tx),
                tx / elapsed, static_cast<long long>(peakTx));
    std::printf("on the wire, both ways: %lld, %.1f/s, busiest second %lld\n", static_cast<long long>(tx + rx),
                (tx + rx) / elapsed, static_cast<long long>(peakAll));
    std::printf("shown down while there (up or ARP-only): %d times\n", flips);
    // value() gives an empty hash for a group that LIST did not name, so its row is still printed,
    // with zeros.
    for (const char* group : {"up", "arp", "silent"}) {
        const auto states = finalStates.value(QString::fromLatin1(group));
        std::printf("  %-6s at the end: up %d, down %d, unknown %d\n", group, states.value(int(TFavouriteState::Up)),
                    states.value(int(TFavouriteState::Down)), states.value(int(TFavouriteState::Unknown)));
    }
    // The calling script can tell from the exit code whether every state became known in the time
    // given; 2 is kept for a wrong call or an unreadable list.
    return allKnownMs < 0 ? 1 : 0;
}
