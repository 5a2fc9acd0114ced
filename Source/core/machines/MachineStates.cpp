/*
 * Keeps the state shown for each favourite and the waits that follow a wake or a shutdown, and
 * picks the machine to probe next. The probing is the caller's work: NextProbe hands out a target,
 * and the verdict comes back through Probed, which updates a running wait or else sets the state.
 * Tick has to be called regularly, as it alone ends waits that ran out of time. FWaits holds at
 * most one wait per name, the newest last, and both NextProbe and Tick rely on that order.
 */
#include "core/machines/MachineStates.h"

#include "platform/text/Catalog.h"
#include "platform/text/TimeText.h"

#include <QElapsedTimer>
#include <QLocale>

namespace {

// NoMachineAddress also shows as Unknown, and ToolTip recognises it by How. Unsettled does not get
// this far, since Probed drops it first.
TFavouriteState StateOf(TMachineState aState)
{
    switch (aState) {
    case TMachineState::Up:
        return TFavouriteState::Up;
    case TMachineState::Down:
        return TFavouriteState::Down;
    case TMachineState::OtherMachine:
        return TFavouriteState::OtherMachine;
    case TMachineState::Unknown:
    case TMachineState::Unsettled:
    case TMachineState::NoMachineAddress:
        break;
    }
    return TFavouriteState::Unknown;
}

QString SinceText(const QDateTime& aSince)
{
    const QString time = FormatLongTime(aSince.time());
    // A window left open for days would otherwise show an ambiguous time.
    if (aSince.date() == QDate::currentDate())
        return time;
    return QLocale().toString(aSince.date(), QLocale::ShortFormat) + u' ' + time;
}

} // namespace

TMachineStates::TMachineStates(QObject* aParent) : QObject(aParent)
{
    // Waits and probe spacing run on this timer and not on the time of day, which serves only for
    // the moment shown to the user. The shared pointer lets copies of the lambda count from the
    // same start.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    Clock = [clock] { return clock->elapsed(); };
    WallClock = &QDateTime::currentDateTime;
}

void TMachineStates::SetTargets(const QList<TWaitTarget>& aTargets)
{
    QHash<QString, QString> before;
    for (const TWaitTarget& target : FTargets)
        before.insert(target.Name, target.Address);
    FTargets.clear();
    QHash<QString, QString> now;
    for (const TWaitTarget& target : aTargets)
        if (!target.Address.trimmed().isEmpty()) {
            FTargets.append(target);
            now.insert(target.Name, target.Address);
        }
    QStringList changed;
    for (auto it = FStates.begin(); it != FStates.end();) {
        const auto was = before.constFind(it.key());
        const auto is = now.constFind(it.key());
        // What was seen at another address says nothing about the new one.
        if (is == now.cend() || (was != before.cend() && *was != *is)) {
            changed.append(it.key());
            // Without a last probe time, a favourite with a new address is due at once in
            // NextProbe.
            FLastProbe.remove(it.key());
            it = FStates.erase(it);
        } else {
            ++it;
        }
    }
    for (qsizetype i = FWaits.size() - 1; i >= 0; --i)
        if (!now.contains(FWaits[i].Target.Name))
            FWaits.removeAt(i);
    // Emitted only now that the lists agree, since a connected slot may call back into this
    // object.
    for (const QString& name : changed)
        emit StateChanged(name);
}

// Null when nothing is recorded for the name. The pointer leads into the hash, so it must not be
// kept across a call that changes the states.
const TStateRecord* TMachineStates::State(const QString& aName) const
{
    const auto it = FStates.constFind(aName);
    return it == FStates.cend() ? nullptr : &*it;
}

std::optional<TWaitTarget> TMachineStates::NextProbe(const QSet<QString>& aBusy, bool aWaitsOnly)
{
    const qint64 now = Clock();
    const auto due = [this, now, &aBusy](const QString& aName) {
        if (aBusy.contains(aName))
            return false;
        const auto last = FLastProbe.constFind(aName);
        return last == FLastProbe.cend() || now - *last >= IntervalMs;
    };
    std::optional<TWaitTarget> next;
    // The latest wake first: its answer is what the status bar waits for.
    for (qsizetype i = FWaits.size() - 1; i >= 0 && !next; --i)
        if (due(FWaits[i].Target.Name))
            next = FWaits[i].Target;
    // A target not probed yet wins at once, in list order; otherwise the one probed longest ago
    // among those due. With an interval of, say, 10000 ms and now at 30000, last probes at 5000
    // and 12000 are both due, and the first is taken.
    if (!next && !aWaitsOnly) {
        qint64 oldest = 0;
        for (const TWaitTarget& target : FTargets) {
            if (aBusy.contains(target.Name))
                continue;
            const auto last = FLastProbe.constFind(target.Name);
            if (last == FLastProbe.cend()) {
                next = target;
                break;
            }
            if (now - *last >= IntervalMs && (!next || *last < oldest)) {
                next = target;
                oldest = *last;
            }
        }
    }
    // Stamped when handed out, not when the verdict arrives, so the interval runs from start to
    // start. It is aBusy that keeps a slow probe from being started twice.
    if (next)
        FLastProbe.insert(next->Name, now);
    return next;
}

void TMachineStates::SetState(const QString& aName, TFavouriteState aState, const QString& aHow,
                              const QString& aOtherMac)
{
    // The lookup creates a missing record, and its invalid Since marks it as new, so that even a
    // first state equal to the default is stored and announced.
    TStateRecord& record = FStates[aName];
    if (record.State == aState && record.Since.isValid() && record.How == aHow && record.OtherMac == aOtherMac)
        return;
    // Since moves only with the state itself: Up by TCP followed by Up by the neighbour table
    // keeps its time, though the new How is still announced.
    if (record.State != aState || !record.Since.isValid())
        record.Since = WallClock();
    record.State = aState;
    record.How = aHow;
    record.OtherMac = aOtherMac;
    emit StateChanged(aName);
}

qsizetype TMachineStates::WaitOf(const QString& aName) const
{
    for (qsizetype i = 0; i < FWaits.size(); ++i)
        if (FWaits[i].Target.Name == aName)
            return i;
    return -1;
}

void TMachineStates::Probed(const QString& aName, const TProbeVerdict& aVerdict)
{
    // The kernel has yet to check the entry again: what was seen stands.
    if (aVerdict.State == TMachineState::Unsettled)
        return;
    const qsizetype wait = WaitOf(aName);
    if (wait >= 0) {
        // The verdict is only kept for EndWait, and the state shown stays Waking or ShuttingDown.
        // Anything but the awaited Up or Down, such as another machine's answer, appears only if
        // the time runs out.
        FWaits[wait].Last = aVerdict;
        FWaits[wait].Probed = true;
        if (aVerdict.State == (FWaits[wait].UntilDown ? TMachineState::Down : TMachineState::Up))
            EndWait(wait, true);
        return;
    }
    bool known = false;
    for (const TWaitTarget& target : FTargets)
        if (target.Name == aName) {
            known = true;
            break;
        }
    // A favourite deleted while its probe ran.
    if (!known)
        return;
    SetState(aName, StateOf(aVerdict.State), aVerdict.How, aVerdict.OtherMac);
}

void TMachineStates::Woken(const TWaitTarget& aTarget)
{
    if (aTarget.Address.trimmed().isEmpty())
        return;
    const qsizetype at = WaitOf(aTarget.Name);
    // A second wake starts the count again.
    if (at >= 0)
        FWaits.removeAt(at);
    // Appended so that the newest wait is last. A shutdown wait for the same name was removed
    // above too: the latest command decides what is awaited.
    FWaits.append(TWait{aTarget, Clock(), {}, false});
    SetState(aTarget.Name, TFavouriteState::Waking, QString(), QString());
    emit StatusText(gettext(QStringLiteral("Waiting for %1… %2 s")).arg(aTarget.Name).arg(0));
}

void TMachineStates::ShuttingDown(const TWaitTarget& aTarget)
{
    if (aTarget.Address.trimmed().isEmpty())
        return;
    const qsizetype at = WaitOf(aTarget.Name);
    if (at >= 0)
        FWaits.removeAt(at);
    FWaits.append(TWait{aTarget, Clock(), {}, false, true});
    SetState(aTarget.Name, TFavouriteState::ShuttingDown, QString(), QString());
}

// Without a shutdown wait this is -1, the value that sets no age limit in ProbeAllVia. A real age
// is held at 0 or more, so it cannot be taken for that.
qint64 TMachineStates::ShutDownAgeMs(const QString& aName) const
{
    const qsizetype at = WaitOf(aName);
    return at >= 0 && FWaits[at].UntilDown ? qMax<qint64>(0, Clock() - FWaits[at].Start) : -1;
}

void TMachineStates::EndWait(qsizetype aIndex, bool aUp)
{
    // Taken out before any signal is emitted, so that a slot already finds the wait gone. From
    // here on aIndex no longer refers to it.
    const TWait wait = FWaits.takeAt(aIndex);
    const QString& name = wait.Target.Name;
    if (wait.UntilDown) {
        // aUp: the wait's aim was reached, here that it no longer answers.
        const qint64 seconds = (Clock() - wait.Start) / 1000;
        if (aUp) {
            SetState(name, TFavouriteState::Down, wait.Last.How, QString());
            emit StatusText(gettext(QStringLiteral("%1 is down (after %2 s)")).arg(name).arg(seconds));
        } else {
            // Without a verdict other than Unsettled during the wait, Last holds nothing seen, so
            // the state is Unknown. A shutdown wait emits StatusText but not WaitEnded, whichever
            // way it ends.
            SetState(name, wait.Probed ? StateOf(wait.Last.State) : TFavouriteState::Unknown, wait.Last.How,
                     wait.Last.OtherMac);
            emit StatusText(gettext(QStringLiteral("%1 still answers after %2 s")).arg(name).arg(WaitSeconds));
        }
        return;
    }
    if (aUp) {
        SetState(name, TFavouriteState::Up, wait.Last.How, QString());
        const QString text =
            gettext(QStringLiteral("%1 is up (after %2 s)")).arg(name).arg((Clock() - wait.Start) / 1000);
        emit StatusText(text);
        emit WaitEnded(text);
        return;
    }
    SetState(name, wait.Probed ? StateOf(wait.Last.State) : TFavouriteState::Unknown, wait.Last.How,
             wait.Last.OtherMac);
    const QString text = gettext(QStringLiteral("%1 did not answer within %2 s")).arg(name).arg(WaitSeconds);
    emit StatusText(text);
    emit WaitEnded(text);
}

void TMachineStates::Tick()
{
    const qint64 now = Clock();
    const qint64 limit = qint64(WaitSeconds) * 1000;
    bool ended = false;
    // Backwards, because EndWait removes the entry at i, which would make a rising index skip the
    // next one.
    for (qsizetype i = FWaits.size() - 1; i >= 0; --i)
        if (now - FWaits[i].Start >= limit) {
            EndWait(i, false);
            ended = true;
        }
    // An outcome stays readable for a second before another wait's count.
    if (ended || FWaits.isEmpty())
        return;
    // Only the newest wait is counted on the status bar; older ones run on silently. The division
    // drops the fraction, so 4700 ms shows as 4 s.
    const TWait& latest = FWaits.back();
    emit StatusText(
        gettext(QStringLiteral("Waiting for %1… %2 s")).arg(latest.Target.Name).arg((now - latest.Start) / 1000));
}

QString TMachineStates::ToolTip(const TStateRecord& aRecord)
{
    if (!aRecord.Since.isValid())
        return gettext(QStringLiteral("Not checked yet"));
    const QString since = SinceText(aRecord.Since);
    // The record keeps How untranslated and only the display translates it. That lets the
    // comparison further down match the literal from DecideMachineState, so the two texts must
    // stay the same.
    const QString how = gettext(aRecord.How);
    switch (aRecord.State) {
    case TFavouriteState::Up:
        return gettext(QStringLiteral("Up since %1 (%2)")).arg(since, how);
    case TFavouriteState::Down:
        return gettext(QStringLiteral("Down since %1 (%2)")).arg(since, how);
    case TFavouriteState::Waking:
        return gettext(QStringLiteral("Woken at %1, waiting for an answer")).arg(since);
    case TFavouriteState::ShuttingDown:
        return gettext(QStringLiteral("Shutting down since %1")).arg(since);
    case TFavouriteState::OtherMachine:
        return gettext(QStringLiteral("Another machine answers at this address (MAC %1) since %2"))
            .arg(aRecord.OtherMac, since);
    case TFavouriteState::Unknown:
        break;
    }
    if (aRecord.How == u"not a machine's address")
        return gettext(QStringLiteral("Not probed: the address is not another machine's (it is unspecified, loopback, "
                                      "multicast or broadcast)"));
    return gettext(QStringLiteral("Unknown since %1: the address could not be probed")).arg(since);
}
