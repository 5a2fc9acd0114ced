#include "core/machines/MachineWait.h"

#include "core/favourites/uRouzelFavourite.h"

#include <QElapsedTimer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

TMachineWait::TMachineWait(IMachineProbe& aProbe) : FProbe(aProbe)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    Clock = [clock] { return clock->elapsed(); };
}

QList<TWaitOutcome> TMachineWait::Run(const QList<TWaitTarget>& aTargets, int aSeconds)
{
    struct TTask
    {
        bool Running = false;
        qint64 Began = 0; // of its last round
    };
    QList<TWaitOutcome> outcomes;
    for (const TWaitTarget& target : aTargets)
        outcomes.append(TWaitOutcome{target, {}, -1, 0});
    QList<TTask> tasks(outcomes.size());
    std::mutex lock;
    std::condition_variable changed;
    std::deque<qsizetype> queue; // targets due for a round
    bool over = false;

    const qint64 start = Clock();
    const qint64 limit = qint64(qMax(0, aSeconds)) * 1000;
    const auto worker = [&] {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [&] { return over || !queue.empty(); });
            if (over)
                return;
            const qsizetype i = queue.front();
            queue.pop_front();
            const TWaitTarget target = outcomes[i].Target;
            const qint64 age = Clock() - start;
            guard.unlock();
            // The wait begins as the shutdown's ssh ends: its traffic says nothing.
            const TProbeVerdict verdict = UntilDown ? FProbe.ProbeFresh(target.Relay, target.Address, target.Mac, age)
                                                    : FProbe.ProbeVia(target.Relay, target.Address, target.Mac);
            guard.lock();
            tasks[i].Running = false;
            // A round cut short by the end says nothing.
            if (!over) {
                TWaitOutcome& outcome = outcomes[i];
                outcome.Verdict = verdict;
                ++outcome.Rounds;
                if (verdict.State == (UntilDown ? TMachineState::Down : TMachineState::Up))
                    outcome.AfterMs = Clock() - start;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> workers;
    const int count = int(qBound<qsizetype>(qsizetype(1), outcomes.size(), qsizetype(qMax(1, Concurrency))));
    for (int w = 0; w < count; ++w)
        workers.emplace_back(worker);

    qint64 shownSecond = -1;
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        const qint64 now = Clock() - start;
        bool done = true;
        QStringList waiting;
        for (qsizetype i = 0; i < outcomes.size(); ++i) {
            TWaitOutcome& outcome = outcomes[i];
            // Up, or no machine to wait for at that address.
            if (outcome.AfterMs >= 0 || outcome.Verdict.State == TMachineState::NoMachineAddress)
                continue;
            waiting.append(outcome.Target.Name);
            if (outcome.Rounds == 0 || now < limit)
                done = false;
            if (!tasks[i].Running && (outcome.Rounds == 0 ? tasks[i].Began == 0 : now < limit) &&
                (outcome.Rounds == 0 || now - tasks[i].Began >= RepeatMs)) {
                tasks[i].Running = true;
                tasks[i].Began = qMax<qint64>(now, 1);
                queue.push_back(i);
                changed.notify_all();
            }
        }
        if (Progress && (done || now / 1000 != shownSecond)) {
            shownSecond = now / 1000;
            guard.unlock();
            Progress(waiting, now / 1000);
            guard.lock();
        }
        if (done)
            break;
        changed.wait_for(guard, std::chrono::milliseconds(100));
    }
    over = true;
    changed.notify_all();
    guard.unlock();
    // Every target had its round; what still runs is cut short.
    FProbe.Cancel();
    for (std::thread& thread : workers)
        thread.join();
    return outcomes;
}

TWaitTarget WaitTargetOf(const TRouzelFavouriteItem& aFavourite)
{
    return TWaitTarget{aFavourite.Name(), aFavourite.Address(), aFavourite.MAC(), aFavourite.Relay()};
}
