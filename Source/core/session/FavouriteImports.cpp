// The session's side of importing a list of machines.
#include "core/session/WakeSession.h"

#include "core/lists/ListImport.h"

void TWakeSession::ImportFavourites(TImportPlan& aPlan)
{
    ChangeFavouritesWith([this, &aPlan](const QString& aFile) {
        aPlan.Decide(FFav.get());
        std::vector<TRouzelFavouriteItem*> added;
        for (const TRouzelFavouriteItem& favourite : aPlan.Favourites())
            added.push_back(FFav->Add(std::make_unique<TRouzelFavouriteItem>(favourite)));
        if (added.empty())
            return;
        try {
            FFav->SaveToFile(aFile);
        } catch (...) {
            for (TRouzelFavouriteItem* item : added)
                FFav->Delete(FFav->IndexOf(item));
            throw;
        }
        if (FModel)
            for (TRouzelFavouriteItem* item : added)
                FModel->Inserted(item);
    });
}
