/*
 * Remembers a favourite by name, not pointer, to find its row after a reload.
 */
#include "core/machines/KeptSelection.h"

void TKeptSelection::Remember(const TRouzelFavouriteItem* aSelected)
{
    FName = aSelected ? aSelected->Name() : QString();
}

int TKeptSelection::Row(const TFavouritesModel& aModel) const
{
    return FName.isNull() ? -1 : aModel.RowOfName(FName);
}
