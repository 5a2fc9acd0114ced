#pragma once

#include "core/machines/MachineWait.h"

#include <QList>

class TRouzelFavouriteItem;
class TRouzelFavouriteList;

// What probes of aFavourites need, in their order.
QList<TWaitTarget> WaitTargetsOf(const QList<const TRouzelFavouriteItem*>& aFavourites);
// The machines a window watches: every favourite of aList (null: none) with an address.
QList<TWaitTarget> WatchedTargets(const TRouzelFavouriteList* aList);
