#pragma once

#include "core/favourites/uRouzelFavourite.h"

#include <QList>
#include <QString>

// The favourites a -fav value names, in the list's order: "*" names every
// one, any other value each favourite whose name equals it with ASCII case
// folded (as the file matches its section names).
QList<const TRouzelFavouriteItem*> FavouritesNamed(const TRouzelFavouriteList& aList, const QString& aValue);
