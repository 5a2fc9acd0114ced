// Which names a favourite may take.
#include "core/session/FavouritesStore.h"

#include "platform/text/AsciiText.h"
#include "platform/text/Catalog.h"

// aItem is told apart by its address, not its name, so it must point into aList; a copy of the
// favourite would count as another one and make its own name taken.
bool TFavouritesStore::IsNameTaken(const TRouzelFavouriteList& aList, const QString& aName,
                                   const TRouzelFavouriteItem* aItem)
{
    for (qsizetype i = 0; i < aList.Count(); ++i) {
        const TRouzelFavouriteItem& other = aList[i];
        if (&other != aItem && SameTextAscii(other.Name(), aName))
            return true;
    }
    // A section the last load could not read is written back under its name.
    return aList.IsUnreadSectionName(aName);
}

void TFavouritesStore::CheckName(const TRouzelFavouriteList& aList, const QString& aName,
                                 const TRouzelFavouriteItem* aItem)
{
    if (IsNameTaken(aList, aName, aItem))
        throw ERouzelFavouriteException(gettext(QStringLiteral("A favourite with this name already exists!")));
}

// Before the list is loaded no name counts as taken, and CheckFavouriteName lets every name pass.
bool TFavouritesStore::IsFavouriteNameTaken(const QString& aName, const TRouzelFavouriteItem* aItem) const
{
    return FList && IsNameTaken(*FList, aName, aItem);
}

void TFavouritesStore::CheckFavouriteName(const QString& aName, const TRouzelFavouriteItem* aItem) const
{
    if (FList)
        CheckName(*FList, aName, aItem);
}

void TFavouritesStore::CheckNewName(const QString& aName, const QString& aOwnName) const
{
    // A null aOwnName and one no longer in the list both give -1, so no favourite is exempt. With
    // "NAS" found, changing it to "nas" is allowed.
    const qsizetype own = FList && !aOwnName.isNull() ? FList->IndexOfExactName(aOwnName) : -1;
    CheckFavouriteName(aName, own >= 0 ? &(*FList)[own] : nullptr);
}
