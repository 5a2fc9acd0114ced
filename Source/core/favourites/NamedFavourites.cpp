/*
 * Picks favourites by name in one pass over the list; the pointers still belong to the list, and
 * no match gives an empty result.
 */
#include "core/favourites/NamedFavourites.h"

#include "platform/text/AsciiText.h"

QList<const TRouzelFavouriteItem*> FavouritesNamed(const TRouzelFavouriteList& aList, const QString& aValue)
{
    const bool all = aValue == QStringLiteral("*");
    QList<const TRouzelFavouriteItem*> named;
    for (qsizetype i = 0; i < aList.Count(); ++i)
        if (all || SameTextAscii(aValue, aList[i].Name()))
            named.append(&aList[i]);
    return named;
}
