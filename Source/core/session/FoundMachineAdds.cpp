// The session's side of "Find on network": the adds of the chosen machines.
#include "core/session/WakeSession.h"

#include "core/machines/FavouritesForMachines.h"
#include "core/machines/FoundMachinesModel.h"

void TWakeSession::AddFoundMachines(const QList<TFoundMachine>& aMachines, TFoundMachineAdds& aAdds)
{
    if (!FStore.List())
        return;
    ReloadChangedFiles();
    const auto taken = [this](const QString& aName) { return IsFavouriteNameTaken(aName); };
    const auto favouriteOf = [this](const QString& aMac) { return FavouriteOfMac(FStore.List(), aMac); };
    const auto favourites = FavouritesForMachines(aMachines, taken, favouriteOf, &aAdds.Skipped);
    // Each add reads in what another window added meanwhile, never writes over it.
    for (const auto& favourite : favourites) {
        AddFavourite(*favourite);
        aAdds.Added.append(favourite->Name());
    }
}
