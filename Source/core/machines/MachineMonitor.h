#pragma once

#include "core/machines/MachineStates.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>

class QThreadPool;
class QTimer;

// Runs the probes for TMachineStates: side by side on a pool of threads (up
// to Concurrency rounds at once, so a silent address holds up only itself;
// the probe paces the packets of all of them), each favourite at most every
// IntervalMs, and only while active (the window visible). While inactive the
// waits after a wake go on, and only the woken favourites are probed. The
// favourites of one relay due at once go in one round (one command), one
// such round at a time for each relay; a relay counts once towards
// Concurrency, so many relays keep the pace of one.
class TMachineMonitor : public QObject
{
    Q_OBJECT

public:
    // Without a probe nothing is probed; waits still count and time out.
    explicit TMachineMonitor(std::shared_ptr<IMachineProbe> aProbe, QObject* aParent = nullptr);
    // Waits for a probe in flight.
    ~TMachineMonitor() override;

    TMachineStates& States() { return FStates; }
    // Where the favourites come from; asked again after TargetsChanged.
    void SetTargetSource(std::function<QList<TWaitTarget>()> aSource);
    void TargetsChanged() { FDirty = true; }

    void SetActive(bool aActive);
    // Probes as while active, for the tray menu: from its opening for
    // MenuProbeMs at most, as a desktop that draws the menu itself may never
    // say it closed, and no longer once it closed.
    void SetMenuOpen(bool aOpen);
    qint64 MenuProbeMs = 30000;
    bool Active() const;
    bool Probing() const { return !FInFlight.isEmpty(); }
    qsizetype RoundsRunning() const { return FInFlight.size(); }
    void Woken(const TWaitTarget& aTarget);
    void ShuttingDown(const TWaitTarget& aTarget);
    // One step: the waits, then a probe when none is running. A timer calls it
    // every second while there is something to do.
    void Tick();

    int Concurrency = 64;

private:
    void StartDueProbes();
    void TakeInTargets();
    // One round: a favourite probed from here, or several through their relay.
    void StartProbe(const QString& aRelay, const QList<TWaitTarget>& aTargets);
    void RoundDone(const QString& aRelay, const QList<TWaitTarget>& aTargets, const QList<TProbeVerdict>& aVerdicts);
    void UpdateTimer();

    TMachineStates FStates;
    std::shared_ptr<IMachineProbe> FProbe;
    std::function<QList<TWaitTarget>()> FSource;
    std::unique_ptr<QThreadPool> FPool;
    QTimer* FTimer;
    bool FActive = false;
    qint64 FMenuUntil = -1;  // steady ms; none while negative
    QSet<QString> FInFlight; // favourites whose round runs
    QSet<QString> FRelaysInFlight;
    QStringList FWatched;             // the favourites' names
    QHash<QString, QString> FRelayOf; // of each watched favourite with a relay
    int FRounds = 0;                  // running
    bool FDirty = true;
};
