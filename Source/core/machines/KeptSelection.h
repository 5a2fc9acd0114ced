#pragma once

#include "core/machines/FavouritesModel.h"

#include <QString>

// The selection kept while the favourites are read again: the favourite
// selected before stays selected when one of exactly its name is still
// there; otherwise no row is.
class TKeptSelection
{
public:
    // Before the list is read again: what is selected (null: nothing).
    void Remember(const TRouzelFavouriteItem* aSelected);
    // After it: the row of aModel to select, or -1 for none.
    int Row(const TFavouritesModel& aModel) const;

private:
    QString FName; // null while nothing was selected
};
