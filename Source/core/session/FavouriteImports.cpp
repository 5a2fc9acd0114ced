// The session's side of importing a list of machines.
#include "core/session/WakeSession.h"

#include "core/lists/ListImport.h"

void TWakeSession::ImportFavourites(TImportPlan& aPlan)
{
    aPlan.Decide(Favourites());
    if (aPlan.Favourites().empty())
        return; // nothing to add: the file stays untouched
    // Decided again against the file as it stands under its lock, so what
    // another window added meanwhile is skipped, not doubled.
    FStore.Change([&aPlan](TRouzelFavouriteList& aList) {
        aPlan.Decide(&aList);
        for (const TRouzelFavouriteItem& favourite : aPlan.Favourites())
            aList.Add(std::make_unique<TRouzelFavouriteItem>(favourite));
    });
}
