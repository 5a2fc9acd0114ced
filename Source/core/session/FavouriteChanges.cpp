// The favourites as transactions on their file, and taking in what other
// windows wrote to either file.
#include "core/session/WakeSession.h"

#include "core/favourites/FileWatch.h"
#include "platform/text/Catalog.h"

// The model is built on the first call and kept. FFav may still be null then; the list reaches the
// model later, when TakeInFavourites sets it. A rename made in the model goes through
// RenameFavourite, so it is a transaction on the file like any other change.
TFavouritesModel* TWakeSession::FavouritesModel()
{
    if (!FModel) {
        FModel = std::make_unique<TFavouritesModel>();
        FModel->SetRenameHandler(
            [this](const TRouzelFavouriteItem& aItem, const QString& aName) { RenameFavourite(aItem.Name(), aName); });
        FModel->SetList(FFav.get());
    }
    return FModel.get();
}

void TWakeSession::LoadFavourites(TRouzelFavouriteList& aList, const QString& aFileName)
{
    // Taken before reading: a write while we read shows as a change next time.
    FFavStamp = TFileStamp::Of(aFileName);
    // The stamp is already set if this raises, so TakeInFavourites reports a faulty file once and
    // not again until the file changes.
    aList.LoadFromFile(aFileName);
}

bool TWakeSession::TakeInFavourites()
{
    const QString file = FavouritesFileName();
    if (FFav && TFileStamp::Of(file) == FFavStamp)
        return false;
    auto next = std::make_unique<TRouzelFavouriteList>();
    // A faulty section ends the load as at start-up: what was read is taken
    // in, the rest is kept for the next save, and the error is reported.
    std::exception_ptr error;
    try {
        LoadFavourites(*next, file);
    } catch (...) {
        error = std::current_exception();
    }
    // The old list lives until this function ends, so the model and the view are moved to the new
    // one while pointers into the old are still valid.
    const std::unique_ptr<TRouzelFavouriteList> old = std::exchange(FFav, std::move(next));
    if (FModel)
        FModel->SetList(FFav.get());
    FView->FavouritesChanged();
    if (error)
        std::rethrow_exception(error);
    return true;
}

// Lock, take in, change, stamp: the lock is held to the end, so the change builds on what the file
// holds now. When TakeInFavourites raises, aChange does not run; the stamp was set by then, so a
// second try on the unchanged file gets past it.
template <typename TChange> void TWakeSession::ChangeFavourites(TChange&& aChange)
{
    const QString file = FavouritesFileName();
    const TFileLock lock(file);
    TakeInFavourites();
    aChange(file);
    // Without the new stamp our own save would look like another window's and be read back in.
    FFavStamp = TFileStamp::Of(file);
}

void TWakeSession::ChangeFavouritesWith(const std::function<void(const QString&)>& aChange)
{
    ChangeFavourites(aChange);
}

// Needs FFav to be set. The index holds only until the list changes, so callers look it up inside
// the transaction, after TakeInFavourites.
qsizetype TWakeSession::IndexForChange(const QString& aName) const
{
    const qsizetype at = FFav->IndexOfExactName(aName);
    if (at < 0)
        throw ERouzelFavouriteException(
            gettext(QStringLiteral("The favourite \"%1\" was deleted or renamed in another window.")).arg(aName));
    return at;
}

void TWakeSession::AddFavourite(const TRouzelFavouriteItem& aValues)
{
    ChangeFavourites([this, &aValues](const QString& aFile) {
        CheckFavouriteName(aValues.Name(), nullptr);
        TRouzelFavouriteItem::CheckMac(aValues.MAC());
        TRouzelFavouriteItem* added = FFav->Add(std::make_unique<TRouzelFavouriteItem>(aValues));
        try {
            FFav->SaveToFile(aFile);
        } catch (...) {
            // Looked up by pointer, as the save may have sorted the new favourite away from the
            // end.
            FFav->Delete(FFav->IndexOf(added));
            throw;
        }
        if (FModel)
            FModel->Inserted(added);
    });
}

// Runs inside the transaction of EditFavourite or RenameFavourite. The favourite's own entry is
// exempt from the name check, so it may keep its name.
void TWakeSession::ReplaceFavourite(qsizetype aIndex, const TRouzelFavouriteItem& aValues)
{
    CheckFavouriteName(aValues.Name(), &(*FFav)[aIndex]);
    TRouzelFavouriteItem::CheckMac(aValues.MAC());
    // Put at the end, the save sorts the one changed favourite back in.
    std::unique_ptr<TRouzelFavouriteItem> owned = FFav->Take(aIndex);
    const TRouzelFavouriteItem before = *owned;
    owned->CopyFrom(aValues);
    TRouzelFavouriteItem* item = FFav->Add(std::move(owned));
    try {
        FFav->SaveToFile(FavouritesFileName());
    } catch (...) {
        item->CopyFrom(before);
        throw;
    }
    if (FModel)
        FModel->Changed(item);
}

void TWakeSession::EditFavourite(const QString& aName, const TRouzelFavouriteItem& aValues)
{
    ChangeFavourites([this, &aName, &aValues](const QString&) { ReplaceFavourite(IndexForChange(aName), aValues); });
}

void TWakeSession::RenameFavourite(const QString& aName, const QString& aNewName)
{
    ChangeFavourites([this, &aName, &aNewName](const QString&) {
        const qsizetype at = IndexForChange(aName);
        // A copy of the entry as just taken in: another window's edits to the other fields
        // survive, and the listed name stays the old one until the checks have passed.
        TRouzelFavouriteItem values = (*FFav)[at];
        values.SetName(aNewName);
        ReplaceFavourite(at, values);
    });
}

void TWakeSession::DeleteFavourite(const QString& aName)
{
    ChangeFavourites([this, &aName](const QString& aFile) {
        // Owned here until the lambda ends, so the pointer given to Removed is still valid.
        std::unique_ptr<TRouzelFavouriteItem> taken = FFav->Take(IndexForChange(aName));
        try {
            FFav->SaveToFile(aFile);
        } catch (...) {
            FFav->Add(std::move(taken));
            throw;
        }
        if (FModel)
            FModel->Removed(taken.get());
    });
}

void TWakeSession::ReloadChangedFiles()
{
    if (FConfig)
        FConfig->ReloadIfChanged();
    // Without this check a change on disk would trigger the first load, as TakeInFavourites reads
    // whenever FFav is null.
    if (FFav)
        TakeInFavourites();
}

void TWakeSession::WatchFiles()
{
    if (!FWatch)
        FWatch = std::make_unique<TFileWatch>(QStringList{SettingsFileName(), FavouritesFileName()},
                                              [this] { ReloadChangedFiles(); });
}
