/*
 * Lets a command line run wait until favourites answer or, after a shutdown, until they stop
 * answering. Two entry points differ only in how they pick the favourites and in the direction of
 * the wait; both hand their targets to one shared function. That one drops targets without a
 * usable address, runs the wait on the rest, and turns the outcomes into messages and an exit
 * code.
 */
#include "core/session/FavouritesWait.h"

#include "core/favourites/FavouriteGroups.h"
#include "core/favourites/NamedFavourites.h"
#include "core/machines/WaitTargets.h"
#include "core/remote/Relay.h"
#include "core/session/WakeSession.h"
#include "platform/text/Catalog.h"

// Gathered as pointers into the session's list, so a favourite that is sent on start, named and in
// the group is the same pointer three times and is added once. Without a loaded list the result is
// empty.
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
    if (aParams.Group())
        for (const TRouzelFavouriteItem* member : FavouritesInGroup(*list, aParams.GroupName()))
            if (!woken.contains(member))
                woken.append(member);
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

// Declared ahead because the two entry points below call it before its body.
int WaitForFavourites(const TStartPara& aParams, const QList<TWaitTarget>& aFavourites, bool aUntilDown,
                      IWaitReport& aReport);

} // namespace

int WaitForWokenFavourites(const TWakeSession& aSession, const TStartPara& aParams, IWaitReport& aReport)
{
    return WaitForFavourites(aParams, WokenFavourites(aSession, aParams), false, aReport);
}

// Favourites marked to be sent on start play no part here: without -fav the list is empty and the
// result is 0, unless the number of seconds is bad.
int WaitForShutDownFavourites(const TWakeSession& aSession, const TStartPara& aParams, IWaitReport& aReport)
{
    return WaitForFavourites(aParams, NamedFavourites(aSession, aParams), true, aReport);
}

namespace {

int WaitForFavourites(const TStartPara& aParams, const QList<TWaitTarget>& aFavourites, bool aUntilDown,
                      IWaitReport& aReport)
{
    // Tested before the targets, so a negative number gives 1 even when there is nothing to wait
    // for.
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
        // A blank address gets its own message; the other one would quote an empty text as the
        // address.
        if (target.Address.trimmed().isEmpty())
            aReport.Message(gettext(QStringLiteral("%1 has no address: not waiting for it")).arg(target.Name));
        else if (!IsMachineAddress(target.Address))
            notAMachine(target);
        else
            targets.append(target);
    }
    // Favourites skipped above are reported but are no failure: if all were skipped, the code is
    // 0.
    if (targets.isEmpty())
        return 0;

    TRelayProbe probe = CommandLineProbe();
    TMachineWait wait(probe);
    wait.UntilDown = aUntilDown;
    // Asked once, so Progress and ProgressEnd are either both used or both left out.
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
        // Zero or more means the target reached the wanted state in time; only a negative value
        // needs a message.
        if (outcome.AfterMs >= 0)
            continue;
        // A host name that turned out to be this machine's.
        if (outcome.Verdict.State == TMachineState::NoMachineAddress) {
            // Treated like the addresses turned down before the wait: a message, but no effect on
            // the code.
            notAMachine(outcome.Target);
            continue;
        }
        // One late target is enough and later ones do not reset it: of three targets with one
        // late, the result is 2.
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
