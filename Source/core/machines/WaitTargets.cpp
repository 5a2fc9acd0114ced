/*
 * Converts favourites one by one with WaitTargetOf, keeping their order, and picks those with a
 * non-blank address out of a list.
 */
#include "core/machines/WaitTargets.h"

#include "core/favourites/uRouzelFavourite.h"

QList<TWaitTarget> WaitTargetsOf(const QList<const TRouzelFavouriteItem*>& aFavourites)
{
    QList<TWaitTarget> targets;
    targets.reserve(aFavourites.size());
    for (const TRouzelFavouriteItem* favourite : aFavourites)
        targets.append(WaitTargetOf(*favourite));
    return targets;
}

QList<TWaitTarget> WatchedTargets(const TRouzelFavouriteList* aList)
{
    // These pointers refer to items of aList, which must stay unchanged until the conversion is
    // done.
    QList<const TRouzelFavouriteItem*> watched;
    if (aList)
        for (qsizetype i = 0; i < aList->Count(); ++i)
            if (!(*aList)[i].Address().trimmed().isEmpty())
                watched.append(&(*aList)[i]);
    return WaitTargetsOf(watched);
}
