#pragma once

#include "core/favourites/uRouzelFavourite.h"

#include <QString>

// What the session shows: the MAC field, the output box and the status bar,
// plus the two moments a window must redraw itself.
class IWakeView
{
public:
    virtual ~IWakeView() = default;
    virtual void ShowMacText(const QString& aText) = 0;
    virtual void ShowOutputText(const QString& aText) = 0;
    virtual void ShowStatusText(const QString& aText) = 0;
    // A failure's status text: a window keeps it until the user's next command.
    virtual void ShowErrorText(const QString& aText) { ShowStatusText(aText); }
    virtual void LanguageApplied() {}
    virtual void FavouritesChanged() {}
    // A packet for aFavourite left on at least one way.
    virtual void FavouriteWoken(const TRouzelFavouriteItem& aFavourite) { Q_UNUSED(aFavourite); }
    // A scheduled wake of aFavourite failed for aReason (already the status text).
    virtual void ScheduledWakeFailed(const QString& aFavourite, const QString& aReason)
    {
        Q_UNUSED(aFavourite);
        Q_UNUSED(aReason);
    }
    // The shutdown command for aFavourite ran.
    virtual void FavouriteShuttingDown(const TRouzelFavouriteItem& aFavourite) { Q_UNUSED(aFavourite); }
    // A wake or shutdown the user asked for failed at a relay or the
    // shutdown destination: aSummary says which, aReason is ssh's (already
    // the status text).
    virtual void RelayFailed(const QString& aSummary, const QString& aReason)
    {
        Q_UNUSED(aSummary);
        Q_UNUSED(aReason);
    }
};
