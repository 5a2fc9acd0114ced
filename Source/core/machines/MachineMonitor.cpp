/*
 * Decides when machines are probed and carries the results back into the states. A timer tick
 * reads in changed targets, lets the states advance, and starts the probes that are due; each
 * round runs on a pool thread and posts its verdicts to this object's own thread, where RoundDone
 * records them and fills the freed place. All bookkeeping stays on that thread, so it needs no
 * lock. The timer runs only while probing is wanted or a wait is pending.
 */
#include "core/machines/MachineMonitor.h"

#include <QThreadPool>
#include <QTimer>

#include <map>

TMachineMonitor::TMachineMonitor(std::shared_ptr<IMachineProbe> aProbe, QObject* aParent)
    : QObject(aParent), FProbe(std::move(aProbe)), FTimer(new QTimer(this))
{
    FTimer->setInterval(1000);
    connect(FTimer, &QTimer::timeout, this, &TMachineMonitor::Tick);
}

TMachineMonitor::~TMachineMonitor()
{
    if (FPool) {
        // The pool exists only once a round was started, which takes a probe, so FProbe is set
        // here. Cancel comes first, to ask the running rounds to end before they are waited for.
        FProbe->Cancel();
        FPool->waitForDone();
    }
}

void TMachineMonitor::SetTargetSource(std::function<QList<TWaitTarget>()> aSource)
{
    FSource = std::move(aSource);
    FDirty = true;
}

void TMachineMonitor::SetActive(bool aActive)
{
    if (FActive == aActive)
        return;
    const bool was = Active();
    FActive = aActive;
    // The first step is taken at once, rather than a second later when the timer fires.
    if (Active() && !was)
        Tick();
    UpdateTimer();
}

void TMachineMonitor::SetMenuOpen(bool aOpen)
{
    const bool was = Active();
    // Stored as the moment it ends: opened at 5000 with 30000 allowed, it counts until 35000.
    FMenuUntil = aOpen ? FStates.Clock() + MenuProbeMs : -1;
    if (Active() && !was)
        Tick();
    UpdateTimer();
}

bool TMachineMonitor::Active() const
{
    return FActive || (FMenuUntil >= 0 && FStates.Clock() < FMenuUntil);
}

void TMachineMonitor::TakeInTargets()
{
    if (FDirty && FSource) {
        // Cleared before the source is asked, so a change reported during that call is read at the
        // next step.
        FDirty = false;
        const QList<TWaitTarget> targets = FSource();
        FRelayOf.clear();
        FWatched.clear();
        for (const TWaitTarget& target : targets)
            FWatched.append(target.Name);
        for (const TWaitTarget& target : targets)
            if (!target.Relay.isEmpty())
                FRelayOf.insert(target.Name, target.Relay);
        FStates.SetTargets(targets);
    }
}

void TMachineMonitor::Woken(const TWaitTarget& aTarget)
{
    // A hidden window may have had no tick since the list changed, and the
    // wait can end before the next one.
    TakeInTargets();
    FStates.Woken(aTarget);
    StartDueProbes();
    UpdateTimer();
}

void TMachineMonitor::ShuttingDown(const TWaitTarget& aTarget)
{
    FStates.ShuttingDown(aTarget);
    UpdateTimer();
}

void TMachineMonitor::Tick()
{
    TakeInTargets();
    FStates.Tick();
    StartDueProbes();
    UpdateTimer();
}

void TMachineMonitor::StartDueProbes()
{
    if (!FProbe)
        return;
    // Favourites of a relay whose round runs wait for the next, rather than
    // be marked probed now and skipped.
    QSet<QString> busy = FInFlight;
    // Adds the favourites whose relay has a round running, though they may not be part of that
    // round themselves.
    for (auto it = FRelayOf.cbegin(); it != FRelayOf.cend(); ++it)
        if (FRelaysInFlight.contains(it.value()))
            busy.insert(it.key());
    std::map<QString, QList<TWaitTarget>> relayed;
    bool full = false;
    for (;;) {
        // Direct rounds are in FRounds already, while relays gathered below are not yet, so both
        // are added up. With a limit of 64, 62 running and two relays gathered, the limit is
        // reached.
        if (!full && FRounds + qsizetype(relayed.size()) >= Concurrency) {
            full = true;
            // Only favourites that join a relay's round made now may still go.
            for (const QString& name : std::as_const(FWatched))
                if (!relayed.count(FRelayOf.value(name)))
                    busy.insert(name);
        }
        // The second argument limits the choice to woken favourites while inactive.
        const std::optional<TWaitTarget> next = FStates.NextProbe(busy, !Active());
        if (!next)
            break;
        // Marked busy at once so that it is not offered twice in this loop.
        busy.insert(next->Name);
        if (next->Relay.isEmpty())
            StartProbe(QString(), {*next});
        else
            relayed[next->Relay].append(*next);
    }
    // Relay rounds start only after the loop, when each has gathered all its favourites.
    for (const auto& [relay, targets] : relayed)
        StartProbe(relay, targets);
}

void TMachineMonitor::UpdateTimer()
{
    if (FMenuUntil >= 0 && !(FStates.Clock() < FMenuUntil))
        FMenuUntil = -1;
    const bool needed = Active() || FStates.Waiting();
    // Starting a running timer again would reset its second, and frequent calls could keep it from
    // ever firing.
    if (needed && !FTimer->isActive())
        FTimer->start();
    else if (!needed)
        FTimer->stop();
}

void TMachineMonitor::StartProbe(const QString& aRelay, const QList<TWaitTarget>& aTargets)
{
    if (!FPool) {
        FPool = std::make_unique<QThreadPool>();
        FPool->setObjectName(QStringLiteral("machine probes"));
        // The rounds mostly wait; small stacks keep dozens of them cheap.
        FPool->setStackSize(256 * 1024);
    }
    // Set for every round, since Concurrency is public and may have changed.
    FPool->setMaxThreadCount(qMax(1, Concurrency));
    for (const TWaitTarget& target : aTargets)
        FInFlight.insert(target.Name);
    if (!aRelay.isEmpty())
        FRelaysInFlight.insert(aRelay);
    ++FRounds;
    // The verdicts come back queued; the destructor waits for the pool, so
    // this object outlives every call made there.
    // After a shutdown, the traffic that carried the command says nothing.
    const qint64 maxAge = aRelay.isEmpty() ? FStates.ShutDownAgeMs(aTargets.first().Name) : -1;
    // The thread works on copies and its own share of the probe. The age was read beforehand
    // because FStates belongs to the other thread; a negative age selects the ordinary probe.
    FPool->start([this, probe = FProbe, aRelay, aTargets, maxAge] {
        QList<TProbeVerdict> verdicts;
        if (aRelay.isEmpty()) {
            const TWaitTarget& target = aTargets.first();
            verdicts.append(maxAge >= 0 ? probe->ProbeFresh(aRelay, target.Address, target.Mac, maxAge)
                                        : probe->ProbeVia(aRelay, target.Address, target.Mac));
        } else {
            QList<TProbeTarget> machines;
            for (const TWaitTarget& target : aTargets)
                machines.append(TProbeTarget{target.Address, target.Mac});
            verdicts = probe->ProbeAllVia(aRelay, machines);
        }
        QMetaObject::invokeMethod(
            this, [this, aRelay, aTargets, verdicts] { RoundDone(aRelay, aTargets, verdicts); }, Qt::QueuedConnection);
    });
}

void TMachineMonitor::RoundDone(const QString& aRelay, const QList<TWaitTarget>& aTargets,
                                const QList<TProbeVerdict>& aVerdicts)
{
    --FRounds;
    FRelaysInFlight.remove(aRelay);
    for (qsizetype i = 0; i < aTargets.size(); ++i) {
        FInFlight.remove(aTargets[i].Name);
        // If the probe returned fewer verdicts than targets, value gives a default one, so each
        // favourite is still reported and released.
        FStates.Probed(aTargets[i].Name, aVerdicts.value(i));
    }
    StartDueProbes();
}
