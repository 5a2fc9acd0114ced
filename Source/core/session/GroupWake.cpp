// Waking a group of favourites.
#include "core/session/WakeSession.h"

#include "core/favourites/FavouriteGroups.h"
#include "platform/text/Catalog.h"

#include <QDir>
#include <QScopeGuard>

bool TWakeSession::WakeGroup(const QString& aGroup)
{
    const qsizetype failedBefore = FSendErrors.size();
    const QList<const TRouzelFavouriteItem*> members =
        FFav ? FavouritesInGroup(*FFav, aGroup) : QList<const TRouzelFavouriteItem*>();
    if (members.isEmpty()) {
        FlushBatch();
        FSendErrors.append(gettext(QStringLiteral("No favourite is in the group \"%1\" in %2."))
                               .arg(aGroup.trimmed(), QDir::toNativeSeparators(FavouritesFileName())));
        FView->ShowErrorText(FSendErrors.back());
        return false;
    }
    // Within the start-up's batch already, or one of its own.
    const bool own = !FBatch;
    if (own)
        FBatch = std::make_unique<TUdpBatch>();
    {
        const auto endBatch = qScopeGuard([this, own] {
            if (!own)
                return;
            FlushBatch();
            FBatch.reset();
        });
        for (const TRouzelFavouriteItem* item : members) {
            FView->ShowMacText(item->MAC());
            WakeUp(item->MAC(), item);
        }
    }
    return FSendErrors.size() == failedBefore;
}
