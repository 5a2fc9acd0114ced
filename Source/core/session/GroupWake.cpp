// Waking a group of favourites.
#include "core/session/WakeSession.h"

#include "core/favourites/FavouriteGroups.h"
#include "platform/text/Catalog.h"

#include <QDir>
#include <QScopeGuard>

bool TWakeSession::WakeGroup(const QString& aGroup)
{
    // Errors from earlier wakes may already be listed, so success is judged by growth: 2 before
    // and 2 after is true, 3 after is false.
    const qsizetype failedBefore = FWaker.SendErrors().size();
    const QList<const TRouzelFavouriteItem*> members =
        Favourites() ? FavouritesInGroup(*Favourites(), aGroup) : QList<const TRouzelFavouriteItem*>();
    // Covers both a list not loaded and a group without members.
    if (members.isEmpty()) {
        FWaker.ReportError(gettext(QStringLiteral("No favourite is in the group \"%1\" in %2."))
                               .arg(aGroup.trimmed(), QDir::toNativeSeparators(FavouritesFileName())));
        return false;
    }
    // Within the start-up's batch already, or one of its own.
    const bool own = !FWaker.InBatch();
    if (own)
        FWaker.BeginBatch();
    {
        // Ends the batch even when a wake raises. The inner block makes it end before the errors
        // are counted below, so those that ending it adds count too.
        const auto endBatch = qScopeGuard([this, own] {
            if (own)
                FWaker.EndBatch();
        });
        for (const TRouzelFavouriteItem* item : members) {
            View().ShowMacText(item->MAC());
            WakeUp(item->MAC(), item);
        }
    }
    return FWaker.SendErrors().size() == failedBefore;
}
