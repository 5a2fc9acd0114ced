#pragma once

#include "core/favourites/uRouzelFavourite.h"
#include "core/machines/NetworkScan.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// Favourites for the chosen machines: named after the host name (its first
// label), else the address; MAC and Address from the machine. A name that
// aTaken refuses, or one given to an earlier machine, gets " (2)", " (3)", ...
// A machine whose MAC is a favourite's already (aFavouriteOf names it) or
// an earlier machine's of the list is skipped, and named in aSkipped as
// "address (favourite)".
std::vector<std::unique_ptr<TRouzelFavouriteItem>>
FavouritesForMachines(const QList<TFoundMachine>& aMachines, const std::function<bool(const QString&)>& aTaken,
                      const std::function<QString(const QString& aMac)>& aFavouriteOf = {},
                      QStringList* aSkipped = nullptr);
// aBase, or the first of "aBase (2)", "aBase (3)", ... that aTaken lets through.
QString FreeFavouriteName(const QString& aBase, const std::function<bool(const QString&)>& aTaken);
// The name of aList's favourite with the MAC aMac in any notation, or a null string.
QString FavouriteOfMac(const TRouzelFavouriteList* aList, const QString& aMac);
