#pragma once

#include "core/machines/MachineWait.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

// What the list shows for a favourite with an address.
enum class TFavouriteState
{
    Unknown,      // not probed yet, or nothing could be sent there
    Down,         // nothing answered
    Up,           // the machine itself answered
    Waking,       // woken, waiting for it to answer
    OtherMachine, // another hardware address answers at the address
    ShuttingDown  // told to shut down, waiting for it to stop answering
};

struct TStateRecord
{
    TFavouriteState State = TFavouriteState::Unknown;
    QDateTime Since; // when it entered this state; invalid before the first probe
    QString How;     // how it was seen last
    QString OtherMac;
};

// The machines' states by favourite name, which favourite to probe next,
// and the waits after a wake. Pure logic: both clocks are injectable and
// nothing here sends; TMachineMonitor feeds it the probes' verdicts.
class TMachineStates : public QObject
{
    Q_OBJECT

public:
    explicit TMachineStates(QObject* aParent = nullptr);

    // Milliseconds on a steady clock, and the wall clock for "since".
    std::function<qint64()> Clock;
    std::function<QDateTime()> WallClock;
    // A favourite is probed at most once in this time.
    qint64 IntervalMs = 10000;
    // How long a wake is waited for.
    int WaitSeconds = 120;

    // The favourites that have an address; states of the others are dropped.
    void SetTargets(const QList<TWaitTarget>& aTargets);
    const QList<TWaitTarget>& Targets() const { return FTargets; }
    // Null for a favourite without an address.
    const TStateRecord* State(const QString& aName) const;

    // The favourite due for a probe now, or none: a waking one first, then
    // the one probed longest ago; none of aBusy. Marks it as probed now.
    // aWaitsOnly: only a waking one (a hidden window probes nothing else).
    std::optional<TWaitTarget> NextProbe(const QSet<QString>& aBusy = {}, bool aWaitsOnly = false);
    // A probe's verdict for the favourite aName; an unsettled one changes nothing.
    void Probed(const QString& aName, const TProbeVerdict& aVerdict);
    // A packet left for aTarget: without an address nothing is waited for.
    void Woken(const TWaitTarget& aTarget);
    // aTarget was told to shut down: waited for until it no longer answers.
    void ShuttingDown(const TWaitTarget& aTarget);
    // Ends the waits whose time is over, and shows the latest wait's count.
    void Tick();
    bool Waiting() const { return !FWaits.isEmpty(); }
    // While aName's shutdown is waited for: milliseconds since the command,
    // the age beyond which nothing may say it is up. Else -1.
    qint64 ShutDownAgeMs(const QString& aName) const;

    // The texts of the list's tooltip and the status bar.
    static QString ToolTip(const TStateRecord& aRecord);

signals:
    void StateChanged(const QString& aName);
    void StatusText(const QString& aText);
    // A wait's outcome ("… is up (after … s)", "… did not answer within … s").
    void WaitEnded(const QString& aText);

private:
    struct TWait
    {
        TWaitTarget Target;
        qint64 Start;
        TProbeVerdict Last; // the latest verdict seen while waiting
        bool Probed = false;
        bool UntilDown = false; // a shutdown's wait
    };

    void SetState(const QString& aName, TFavouriteState aState, const QString& aHow, const QString& aOtherMac);
    qsizetype WaitOf(const QString& aName) const;
    void EndWait(qsizetype aIndex, bool aUp);

    QList<TWaitTarget> FTargets;
    QHash<QString, TStateRecord> FStates;
    QHash<QString, qint64> FLastProbe; // steady ms of each favourite's last probe
    QList<TWait> FWaits;               // in the order they began
};
