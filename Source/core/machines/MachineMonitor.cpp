#include "core/machines/MachineMonitor.h"

#include <QThreadPool>
#include <QTimer>

TMachineMonitor::TMachineMonitor(std::shared_ptr<IMachineProbe> aProbe, QObject* aParent)
    : QObject(aParent), FProbe(std::move(aProbe)), FTimer(new QTimer(this))
{
    FTimer->setInterval(1000);
    connect(FTimer, &QTimer::timeout, this, &TMachineMonitor::Tick);
}

TMachineMonitor::~TMachineMonitor()
{
    if (FPool) {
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
    if (Active() && !was)
        Tick();
    UpdateTimer();
}

void TMachineMonitor::SetMenuOpen(bool aOpen)
{
    const bool was = Active();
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
        FDirty = false;
        FStates.SetTargets(FSource());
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
    while (FInFlight.size() < Concurrency)
        if (const std::optional<TWaitTarget> next = FStates.NextProbe(FInFlight, !Active()))
            StartProbe(*next);
        else
            break;
}

void TMachineMonitor::UpdateTimer()
{
    if (FMenuUntil >= 0 && !(FStates.Clock() < FMenuUntil))
        FMenuUntil = -1;
    const bool needed = Active() || FStates.Waiting();
    if (needed && !FTimer->isActive())
        FTimer->start();
    else if (!needed)
        FTimer->stop();
}

void TMachineMonitor::StartProbe(const TWaitTarget& aTarget)
{
    if (!FPool) {
        FPool = std::make_unique<QThreadPool>();
        FPool->setObjectName(QStringLiteral("machine probes"));
        // The rounds mostly wait; small stacks keep dozens of them cheap.
        FPool->setStackSize(256 * 1024);
    }
    FPool->setMaxThreadCount(qMax(1, Concurrency));
    FInFlight.insert(aTarget.Name);
    // The verdict comes back queued; the destructor waits for the pool, so
    // this object outlives every call made there.
    // After a shutdown, the traffic that carried the command says nothing.
    const qint64 maxAge = FStates.ShutDownAgeMs(aTarget.Name);
    FPool->start([this, probe = FProbe, aTarget, maxAge] {
        const TProbeVerdict verdict = maxAge >= 0
                                          ? probe->ProbeFresh(aTarget.Relay, aTarget.Address, aTarget.Mac, maxAge)
                                          : probe->ProbeVia(aTarget.Relay, aTarget.Address, aTarget.Mac);
        QMetaObject::invokeMethod(
            this,
            [this, name = aTarget.Name, verdict] {
                FInFlight.remove(name);
                FStates.Probed(name, verdict);
                StartDueProbes();
            },
            Qt::QueuedConnection);
    });
}
