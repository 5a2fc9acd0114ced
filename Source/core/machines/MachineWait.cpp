#include "core/machines/MachineWait.h"

#include "core/favourites/uRouzelFavourite.h"

#include <QElapsedTimer>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The machines whose rounds run together: all of one relay's (one command
// probes them), or a single machine probed from here.
struct TLane
{
    QString Relay;
    QList<qsizetype> Targets;
    bool Running = false;
    bool Started = false;
    qint64 Began = 0; // of its last round
};

// One run of a wait: the lanes, the workers that run their rounds, and the
// outcomes they record.
class TWaitRun
{
public:
    TWaitRun(const TMachineWait& aWait, IMachineProbe& aProbe, const QList<TWaitTarget>& aTargets, int aSeconds)
        : FWait(aWait), FProbe(aProbe), FLimit(qint64(qMax(0, aSeconds)) * 1000)
    {
        for (const TWaitTarget& target : aTargets)
            FOutcomes.append(TWaitOutcome{target, {}, -1, 0});
        MakeLanes();
    }

    QList<TWaitOutcome> Run()
    {
        FStart = FWait.Clock();
        StartWorkers();
        Watch();
        Finish();
        return FOutcomes;
    }

private:
    void MakeLanes()
    {
        std::map<QString, qsizetype> relays;
        for (qsizetype i = 0; i < FOutcomes.size(); ++i) {
            const QString& relay = FOutcomes[i].Target.Relay;
            if (relay.isEmpty()) {
                FLanes.append(TLane{relay, {i}});
                continue;
            }
            const auto [at, added] = relays.try_emplace(relay, FLanes.size());
            if (added)
                FLanes.append(TLane{relay, {}});
            FLanes[at->second].Targets.append(i);
        }
    }

    // Up, or no machine to wait for at that address.
    bool Settled(qsizetype aTarget) const
    {
        const TWaitOutcome& outcome = FOutcomes[aTarget];
        return outcome.AfterMs >= 0 || outcome.Verdict.State == TMachineState::NoMachineAddress;
    }

    void StartWorkers()
    {
        const qsizetype count = qBound(qsizetype(1), FLanes.size(), qsizetype(qMax(1, FWait.Concurrency)));
        for (qsizetype w = 0; w < count; ++w)
            FWorkers.emplace_back([this] { Work(); });
    }

    // A worker: the rounds of the lanes due, one at a time.
    void Work()
    {
        std::unique_lock<std::mutex> guard(FLock);
        for (;;) {
            FChanged.wait(guard, [&] { return FOver || !FQueue.empty(); });
            if (FOver)
                return;
            const qsizetype lane = FQueue.front();
            FQueue.pop_front();
            QList<qsizetype> targets;
            QList<TProbeTarget> machines;
            for (const qsizetype i : FLanes[lane].Targets)
                if (!Settled(i)) {
                    targets.append(i);
                    machines.append(TProbeTarget{FOutcomes[i].Target.Address, FOutcomes[i].Target.Mac});
                }
            const qint64 age = FWait.Clock() - FStart;
            guard.unlock();
            // The wait begins as the shutdown's ssh ends: its traffic says nothing.
            const QList<TProbeVerdict> verdicts =
                FProbe.ProbeAllVia(FLanes[lane].Relay, machines, FWait.UntilDown ? age : -1);
            guard.lock();
            FLanes[lane].Running = false;
            Record(targets, verdicts);
            FChanged.notify_all();
        }
    }

    void Record(const QList<qsizetype>& aTargets, const QList<TProbeVerdict>& aVerdicts)
    {
        // A round cut short by the end says nothing.
        if (FOver)
            return;
        const TMachineState awaited = FWait.UntilDown ? TMachineState::Down : TMachineState::Up;
        for (qsizetype k = 0; k < aTargets.size() && k < aVerdicts.size(); ++k) {
            TWaitOutcome& outcome = FOutcomes[aTargets[k]];
            outcome.Verdict = aVerdicts[k];
            ++outcome.Rounds;
            if (aVerdicts[k].State == awaited)
                outcome.AfterMs = FWait.Clock() - FStart;
        }
    }

    // Queues each lane whose next round is due: its first at once, the next
    // RepeatMs after the last began, while there is time.
    void StartDueRounds(qint64 aNow)
    {
        for (TLane& lane : FLanes) {
            if (lane.Running || (lane.Started && (aNow >= FLimit || aNow - lane.Began < FWait.RepeatMs)))
                continue;
            bool open = false;
            for (const qsizetype i : lane.Targets)
                open = open || !Settled(i);
            if (!open)
                continue;
            lane.Running = true;
            lane.Started = true;
            lane.Began = aNow;
            FQueue.push_back(&lane - FLanes.data());
            FChanged.notify_all();
        }
    }

    // Over once every target had a whole round and the time is up, or is settled.
    bool Done(qint64 aNow, QStringList& aWaiting) const
    {
        bool done = true;
        for (qsizetype i = 0; i < FOutcomes.size(); ++i) {
            if (Settled(i))
                continue;
            aWaiting.append(FOutcomes[i].Target.Name);
            if (FOutcomes[i].Rounds == 0 || aNow < FLimit)
                done = false;
        }
        return done;
    }

    // The rounds, and the progress at each second and whenever a target settles.
    void Watch()
    {
        qint64 shownSecond = -1;
        qsizetype shownWaiting = -1;
        std::unique_lock<std::mutex> guard(FLock);
        for (;;) {
            const qint64 now = FWait.Clock() - FStart;
            StartDueRounds(now);
            QStringList waiting;
            const bool done = Done(now, waiting);
            if (FWait.Progress && (done || now / 1000 != shownSecond || waiting.size() != shownWaiting)) {
                shownSecond = now / 1000;
                shownWaiting = waiting.size();
                guard.unlock();
                FWait.Progress(waiting, now / 1000);
                guard.lock();
            }
            if (done)
                break;
            FChanged.wait_for(guard, std::chrono::milliseconds(100));
        }
        FOver = true;
        FChanged.notify_all();
    }

    void Finish()
    {
        // Every target had its round; what still runs is cut short.
        FProbe.Cancel();
        for (std::thread& thread : FWorkers)
            thread.join();
    }

    const TMachineWait& FWait;
    IMachineProbe& FProbe;
    const qint64 FLimit;
    qint64 FStart = 0;
    QList<TWaitOutcome> FOutcomes;
    QList<TLane> FLanes;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<qsizetype> FQueue; // lanes due for a round
    bool FOver = false;
    std::vector<std::thread> FWorkers;
};

} // namespace

TMachineWait::TMachineWait(IMachineProbe& aProbe) : FProbe(aProbe)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    Clock = [clock] { return clock->elapsed(); };
}

QList<TWaitOutcome> TMachineWait::Run(const QList<TWaitTarget>& aTargets, int aSeconds)
{
    return TWaitRun(*this, FProbe, aTargets, aSeconds).Run();
}

TWaitTarget WaitTargetOf(const TRouzelFavouriteItem& aFavourite)
{
    return TWaitTarget{aFavourite.Name(), aFavourite.Address(), aFavourite.MAC(), aFavourite.Relay()};
}
