#include "core/machines/MachineWait.h"

#include "core/favourites/NamedFavourites.h"
#include "core/machines/WaitTargets.h"
#include "core/remote/Relay.h"
#include "core/session/WakeSession.h"
#include "platform/text/Catalog.h"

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

QList<TWaitTarget> WokenFavourites(const TWakeSession& aSession, const TStartPara& aParams)
{
    const TRouzelFavouriteList* list = aSession.Favourites();
    if (!list)
        return {};
    QList<const TRouzelFavouriteItem*> woken;
    for (qsizetype i = 0; i < list->Count(); ++i)
        if ((*list)[i].SendOnStart())
            woken.append(&(*list)[i]);
    if (aParams.Favourite())
        for (const TRouzelFavouriteItem* named : FavouritesNamed(*list, aParams.Value()))
            if (!woken.contains(named))
                woken.append(named);
    return WaitTargetsOf(woken);
}

namespace {

// The probe of a silent run: from here, or from a favourite's relay.
TRelayProbe CommandLineProbe()
{
    return TRelayProbe(std::make_shared<TSshRunner>(), std::make_shared<TNetworkProbe>());
}

// The favourites -fav named, each once.
QList<TWaitTarget> NamedFavourites(const TWakeSession& aSession, const TStartPara& aParams)
{
    const TRouzelFavouriteList* list = aSession.Favourites();
    if (!list || !aParams.Favourite())
        return {};
    return WaitTargetsOf(FavouritesNamed(*list, aParams.Value()));
}

int WaitForFavourites(const TStartPara& aParams, const QList<TWaitTarget>& aFavourites, bool aUntilDown,
                      IWaitReport& aReport);

} // namespace

int WaitForWokenFavourites(const TWakeSession& aSession, const TStartPara& aParams, IWaitReport& aReport)
{
    return WaitForFavourites(aParams, WokenFavourites(aSession, aParams), false, aReport);
}

int WaitForShutDownFavourites(const TWakeSession& aSession, const TStartPara& aParams, IWaitReport& aReport)
{
    return WaitForFavourites(aParams, NamedFavourites(aSession, aParams), true, aReport);
}

namespace {

int WaitForFavourites(const TStartPara& aParams, const QList<TWaitTarget>& aFavourites, bool aUntilDown,
                      IWaitReport& aReport)
{
    if (aParams.WaitSeconds() < 0) {
        aReport.Message(gettext(QStringLiteral("-wait needs a number of seconds")));
        return 1;
    }
    QList<TWaitTarget> targets;
    const auto notAMachine = [&aReport](const TWaitTarget& aTarget) {
        aReport.Message(gettext(QStringLiteral("%1: %2 is not the address of another machine: not waiting for it"))
                            .arg(aTarget.Name, aTarget.Address.trimmed()));
    };
    for (const TWaitTarget& target : aFavourites) {
        if (target.Address.trimmed().isEmpty())
            aReport.Message(gettext(QStringLiteral("%1 has no address: not waiting for it")).arg(target.Name));
        else if (!IsMachineAddress(target.Address))
            notAMachine(target);
        else
            targets.append(target);
    }
    if (targets.isEmpty())
        return 0;

    TRelayProbe probe = CommandLineProbe();
    TMachineWait wait(probe);
    wait.UntilDown = aUntilDown;
    const bool progress = aReport.ShowsProgress();
    if (progress)
        wait.Progress = [&aReport](const QStringList& aWaiting, qint64 aSeconds) {
            aReport.Progress(aWaiting, aSeconds);
        };
    const QList<TWaitOutcome> outcomes = wait.Run(targets, aParams.WaitSeconds());
    if (progress)
        aReport.ProgressEnd();
    int code = 0;
    for (const TWaitOutcome& outcome : outcomes) {
        if (outcome.AfterMs >= 0)
            continue;
        // A host name that turned out to be this machine's.
        if (outcome.Verdict.State == TMachineState::NoMachineAddress) {
            notAMachine(outcome.Target);
            continue;
        }
        code = 2;
        // A relay that failed says why; "did not answer" would blame the machine.
        if (!outcome.Verdict.Failure.isEmpty())
            aReport.Message(gettext(QStringLiteral("%1 could not be probed: %2"))
                                .arg(outcome.Target.Name, outcome.Verdict.Failure));
        else if (aUntilDown)
            aReport.Message(gettext(QStringLiteral("%1 still answers after %2 s"))
                                .arg(outcome.Target.Name)
                                .arg(aParams.WaitSeconds()));
        else if (outcome.Verdict.State == TMachineState::OtherMachine)
            aReport.Message(gettext(QStringLiteral("%1: another machine answers at this address (%2, MAC %3)"))
                                .arg(outcome.Target.Name, outcome.Target.Address, outcome.Verdict.OtherMac));
        else
            aReport.Message(gettext(QStringLiteral("%1 did not answer within %2 s"))
                                .arg(outcome.Target.Name)
                                .arg(aParams.WaitSeconds()));
    }
    return code;
}

} // namespace
