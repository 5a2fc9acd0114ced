// The session's side of "Find on network": which names are free, and the
// adds of the chosen machines.
#include "core/session/WakeSession.h"

#include "core/machines/FavouritesForMachines.h"
#include "core/machines/FoundMachinesModel.h"
#include "platform/text/AsciiText.h"

bool TWakeSession::IsFavouriteNameTaken(const QString& aName, const TRouzelFavouriteItem* aItem) const
{
    if (!FFav)
        return false;
    for (qsizetype i = 0; i < FFav->Count(); ++i) {
        const TRouzelFavouriteItem& other = (*FFav)[i];
        if (&other != aItem && SameTextAscii(other.Name(), aName))
            return true;
    }
    // A section the last load could not read is written back under its name.
    return FFav->IsUnreadSectionName(aName);
}

void TWakeSession::AddFoundMachines(const QList<TFoundMachine>& aMachines, TFoundMachineAdds& aAdds)
{
    if (!FFav)
        return;
    ReloadChangedFiles();
    const auto taken = [this](const QString& aName) { return IsFavouriteNameTaken(aName); };
    const auto favouriteOf = [this](const QString& aMac) { return FavouriteOfMac(FFav.get(), aMac); };
    const auto favourites = FavouritesForMachines(aMachines, taken, favouriteOf, &aAdds.Skipped);
    // Each add reads in what another window added meanwhile, never writes over it.
    for (const auto& favourite : favourites) {
        AddFavourite(*favourite);
        aAdds.Added.append(favourite->Name());
    }
}
