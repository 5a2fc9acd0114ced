// The favourites as transactions on their file, and taking in what other
// windows wrote to it.
#include "core/session/FavouritesStore.h"

#include "core/favourites/FavouritesPrefetch.h"
#include "core/favourites/FileWatch.h"
#include "platform/files/FileLock.h"
#include "platform/text/Catalog.h"

TFavouritesStore::TFavouritesStore(QString aFileName, std::function<void()> aChanged)
    : FFileName(std::move(aFileName)), FChanged(std::move(aChanged))
{
}

TFavouritesStore::~TFavouritesStore() = default;

TFavouritesModel* TFavouritesStore::Model()
{
    if (!FModel) {
        FModel = std::make_unique<TFavouritesModel>();
        FModel->SetRenameHandler(
            [this](const TRouzelFavouriteItem& aItem, const QString& aName) { Rename(aItem.Name(), aName); });
        FModel->SetList(FList.get());
    }
    return FModel.get();
}

void TFavouritesStore::LoadFrom(TRouzelFavouriteList& aList)
{
    // Taken before reading: a write while we read shows as a change next time.
    FStamp = TFileStamp::Of(FFileName);
    aList.LoadFromFile(FFileName);
}

void TFavouritesStore::Replace(std::unique_ptr<TRouzelFavouriteList> aList)
{
    const std::unique_ptr<TRouzelFavouriteList> old = std::exchange(FList, std::move(aList));
    if (FModel)
        FModel->SetList(FList.get());
    if (FChanged)
        FChanged();
}

void TFavouritesStore::Load(TFavouritesPrefetch* aPrefetch)
{
    if (std::unique_ptr<TRouzelFavouriteList> read = aPrefetch ? aPrefetch->Take(FFileName, FStamp) : nullptr) {
        FList = std::move(read);
    } else {
        FList = std::make_unique<TRouzelFavouriteList>();
        try {
            LoadFrom(*FList);
        } catch (...) {
            if (FModel)
                FModel->SetList(FList.get());
            throw;
        }
    }
    if (FModel)
        FModel->SetList(FList.get());
    if (FChanged)
        FChanged();
}

bool TFavouritesStore::ReloadIfChanged()
{
    if (FList && TFileStamp::Of(FFileName) == FStamp)
        return false;
    auto next = std::make_unique<TRouzelFavouriteList>();
    // A faulty section ends the load as at start-up: what was read is taken
    // in, the rest is kept for the next save, and the error is reported.
    std::exception_ptr error;
    try {
        LoadFrom(*next);
    } catch (...) {
        error = std::current_exception();
    }
    Replace(std::move(next));
    if (error)
        std::rethrow_exception(error);
    return true;
}

void TFavouritesStore::Watch()
{
    if (!FWatch)
        FWatch = std::make_unique<TFileWatch>(QStringList{FFileName}, [this] { ReloadIfChanged(); });
}

template <typename TStep> void TFavouritesStore::Transaction(TStep&& aStep)
{
    const TFileLock lock(FFileName);
    ReloadIfChanged();
    aStep();
    FStamp = TFileStamp::Of(FFileName);
}

qsizetype TFavouritesStore::IndexForChange(const QString& aName) const
{
    const qsizetype at = FList->IndexOfExactName(aName);
    if (at < 0)
        throw ERouzelFavouriteException(
            gettext(QStringLiteral("The favourite \"%1\" was deleted or renamed in another window.")).arg(aName));
    return at;
}

void TFavouritesStore::Add(const TRouzelFavouriteItem& aValues)
{
    Transaction([this, &aValues] {
        CheckFavouriteName(aValues.Name(), nullptr);
        TRouzelFavouriteItem::CheckMac(aValues.MAC());
        TRouzelFavouriteItem* added = FList->Add(std::make_unique<TRouzelFavouriteItem>(aValues));
        try {
            FList->SaveToFile(FFileName);
        } catch (...) {
            FList->Delete(FList->IndexOf(added));
            throw;
        }
        if (FModel)
            FModel->Inserted(added);
    });
}

void TFavouritesStore::ReplaceFavourite(qsizetype aIndex, const TRouzelFavouriteItem& aValues)
{
    CheckFavouriteName(aValues.Name(), &(*FList)[aIndex]);
    TRouzelFavouriteItem::CheckMac(aValues.MAC());
    // Put at the end, the save sorts the one changed favourite back in.
    std::unique_ptr<TRouzelFavouriteItem> owned = FList->Take(aIndex);
    const TRouzelFavouriteItem before = *owned;
    owned->CopyFrom(aValues);
    TRouzelFavouriteItem* item = FList->Add(std::move(owned));
    try {
        FList->SaveToFile(FFileName);
    } catch (...) {
        item->CopyFrom(before);
        throw;
    }
    if (FModel)
        FModel->Changed(item);
}

void TFavouritesStore::Edit(const QString& aName, const TRouzelFavouriteItem& aValues)
{
    Transaction([this, &aName, &aValues] { ReplaceFavourite(IndexForChange(aName), aValues); });
}

void TFavouritesStore::Rename(const QString& aName, const QString& aNewName)
{
    Transaction([this, &aName, &aNewName] {
        const qsizetype at = IndexForChange(aName);
        TRouzelFavouriteItem values = (*FList)[at];
        values.SetName(aNewName);
        ReplaceFavourite(at, values);
    });
}

void TFavouritesStore::Delete(const QString& aName)
{
    Transaction([this, &aName] {
        std::unique_ptr<TRouzelFavouriteItem> taken = FList->Take(IndexForChange(aName));
        try {
            FList->SaveToFile(FFileName);
        } catch (...) {
            FList->Add(std::move(taken));
            throw;
        }
        if (FModel)
            FModel->Removed(taken.get());
    });
}

void TFavouritesStore::Change(const TChange& aChange)
{
    Transaction([this, &aChange] {
        // The file holds what memory does now; a list of its own keeps
        // memory as it was should the change or the save be refused.
        auto next = std::make_unique<TRouzelFavouriteList>();
        try {
            next->LoadFromFile(FFileName);
        } catch (const Exception&) {
            // A faulty section was reported when memory read it; as there,
            // what was read is kept and the rest goes back with the save.
            // A file not read at all is never written over.
            if (next->UnreadSectionCount() == 0)
                throw;
        }
        aChange(*next);
        next->SaveToFile(FFileName);
        FStamp = TFileStamp::Of(FFileName);
        Replace(std::move(next));
    });
}
