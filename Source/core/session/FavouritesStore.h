#pragma once

#include "core/favourites/uRouzelFavourite.h"
#include "core/machines/FavouritesModel.h"
#include "platform/files/FileStamp.h"

#include <QString>
#include <functional>
#include <memory>

class TFavouritesPrefetch;
class TFileWatch;

// Favourites.ini as this process holds it: the list, the file's stamp as we
// last read or wrote it, the model a window shows, and every change as a
// transaction on the file. Each transaction runs under the file's lock:
// the file is read again if it changed since we last read or wrote it, the
// change is applied to what it holds now and the file replaced; only then
// does the change reach memory and the model. A refusal raises and leaves
// memory and file as they were (except that a file another window changed
// is taken in either way).
class TFavouritesStore
{
public:
    // aChanged runs whenever the list was read anew (start, another
    // window's save, a general change): pointers into the old one are gone.
    explicit TFavouritesStore(QString aFileName, std::function<void()> aChanged = {});
    ~TFavouritesStore();
    TFavouritesStore(const TFavouritesStore&) = delete;
    TFavouritesStore& operator=(const TFavouritesStore&) = delete;

    const QString& FileName() const { return FFileName; }
    // Null until Load.
    TRouzelFavouriteList* List() const { return FList.get(); }
    // The favourites as a window shows them, made at the first call (a
    // silent start never pays for it) and kept up to date by every change.
    TFavouritesModel* Model();

    // The start's read, from aPrefetch when it has the file. A faulty
    // section raises after what was read is taken in.
    void Load(TFavouritesPrefetch* aPrefetch = nullptr);
    // Reads the file again when it changed; true when it did.
    bool ReloadIfChanged();
    // Runs ReloadIfChanged shortly after the file changes on disk; needs an
    // event loop.
    void Watch();

    // aName names the favourite as the window showed it; when another
    // window deleted or renamed it meanwhile, the change is refused.
    void Add(const TRouzelFavouriteItem& aValues);
    void Edit(const QString& aName, const TRouzelFavouriteItem& aValues);
    void Delete(const QString& aName);
    void Rename(const QString& aName, const QString& aNewName);
    // Any other change, as one transaction: aChange edits the list as the
    // file holds it now (a list of its own, not the one in memory) and
    // raises to refuse; the list then replaces the file and, after that,
    // the one in memory. The model is filled again.
    using TChange = std::function<void(TRouzelFavouriteList& aList)>;
    void Change(const TChange& aChange);

    // Raises ERouzelFavouriteException when a favourite other than aItem
    // already has aName: the file keys its sections by name with ASCII case
    // folded, so two such favourites would overwrite each other.
    void CheckFavouriteName(const QString& aName, const TRouzelFavouriteItem* aItem) const;
    // The same for the favourite named exactly aOwnName (null for a new one).
    void CheckNewName(const QString& aName, const QString& aOwnName) const;
    // Whether CheckFavouriteName would refuse aName.
    bool IsFavouriteNameTaken(const QString& aName, const TRouzelFavouriteItem* aItem = nullptr) const;
    // The same checks on a list of a general change.
    static bool IsNameTaken(const TRouzelFavouriteList& aList, const QString& aName,
                            const TRouzelFavouriteItem* aItem = nullptr);
    static void CheckName(const TRouzelFavouriteList& aList, const QString& aName, const TRouzelFavouriteItem* aItem);

private:
    template <typename TStep> void Transaction(TStep&& aStep);
    void LoadFrom(TRouzelFavouriteList& aList);
    void Replace(std::unique_ptr<TRouzelFavouriteList> aList);
    qsizetype IndexForChange(const QString& aName) const;
    void ReplaceFavourite(qsizetype aIndex, const TRouzelFavouriteItem& aValues);

    QString FFileName;
    std::function<void()> FChanged;
    std::unique_ptr<TRouzelFavouriteList> FList;
    TFileStamp FStamp; // the file as we last read or wrote it
    std::unique_ptr<TFavouritesModel> FModel;
    std::unique_ptr<TFileWatch> FWatch;
};
