// The front the windows, the tray and the command line call: it holds the
// settings and hands each call to the part that does it.
#include "core/session/WakeSession.h"

#include "core/favourites/FileWatch.h"

namespace {

// An empty directory stays empty, so a file name put behind it is relative instead of landing in
// the root folder.
QString WithSlash(QString aDirectory)
{
    if (!aDirectory.isEmpty() && !aDirectory.endsWith(u'/'))
        aDirectory += u'/';
    return aDirectory;
}

} // namespace

// Members are initialised in the order of their declaration: FSettingsDirectory has to come before
// FStore, whose path is built from it, and FStore and FWaker before FScheduler, which is given
// both. The callback asks View() at each change instead of holding on to aView.
TWakeSession::TWakeSession(IWakeView& aView, QString aSettingsDirectory)
    : FSettingsDirectory(WithSlash(std::move(aSettingsDirectory))),
      FStore(FSettingsDirectory + QStringLiteral("Favourites.ini"), [this] { View().FavouritesChanged(); }),
      FWaker(aView), FScheduler(FStore, FWaker)
{
}

// Has to build the same path as the constructor gives FStore.
QString TWakeSession::FavouritesFileIn(const QString& aSettingsDirectory)
{
    return WithSlash(aSettingsDirectory) + QStringLiteral("Favourites.ini");
}

TWakeSession::~TWakeSession() = default;

void TWakeSession::AddFavourite(const TRouzelFavouriteItem& aValues)
{
    FStore.Add(aValues);
}

void TWakeSession::EditFavourite(const QString& aName, const TRouzelFavouriteItem& aValues)
{
    FStore.Edit(aName, aValues);
}

void TWakeSession::DeleteFavourite(const QString& aName)
{
    FStore.Delete(aName);
}

void TWakeSession::RenameFavourite(const QString& aName, const QString& aNewName)
{
    FStore.Rename(aName, aNewName);
}

void TWakeSession::CheckFavouriteName(const QString& aName, const TRouzelFavouriteItem* aItem) const
{
    FStore.CheckFavouriteName(aName, aItem);
}

void TWakeSession::CheckNewName(const QString& aName, const QString& aOwnName) const
{
    FStore.CheckNewName(aName, aOwnName);
}

bool TWakeSession::IsFavouriteNameTaken(const QString& aName, const TRouzelFavouriteItem* aItem) const
{
    return FStore.IsFavouriteNameTaken(aName, aItem);
}

// A part that is not loaded yet is skipped, so this call does not load either file for the first
// time.
void TWakeSession::ReloadChangedFiles()
{
    if (FConfig)
        FConfig->ReloadIfChanged();
    if (FStore.List())
        FStore.ReloadIfChanged();
}

void TWakeSession::WatchFiles()
{
    // A second call keeps the settings watch that is already there.
    if (!FSettingsWatch)
        FSettingsWatch = std::make_unique<TFileWatch>(QStringList{SettingsFileName()}, [this] {
            // Looked at when the file changes, not when the watch is made, so watching may begin
            // before FConfig exists.
            if (FConfig)
                FConfig->ReloadIfChanged();
        });
    FStore.Watch();
}

bool TWakeSession::WakeUp(const QString& aMacAddress, const TRouzelFavouriteItem* aFavourite)
{
    return FWaker.WakeUp(aMacAddress, aFavourite);
}

bool TWakeSession::WakeField(const QString& aMacText, const TRouzelFavouriteItem* aSelected)
{
    return FWaker.WakeField(aMacText, aSelected);
}

bool TWakeSession::ShutDown(const TRouzelFavouriteItem& aFavourite)
{
    return FWaker.ShutDown(aFavourite);
}

void TWakeSession::CheckShutDown(const TRouzelFavouriteItem& aFavourite)
{
    TWaker::CheckShutDown(aFavourite);
}

qsizetype TWakeSession::RelayRunsPending() const
{
    return FWaker.RelayRunsPending();
}

void TWakeSession::ScheduleTick()
{
    FScheduler.Tick();
}

// Goes past the once-a-minute check of ScheduleTick and leaves the time of the last check alone:
// two calls with the same time send twice.
void TWakeSession::SendOnSchedule(const QDateTime& aTime)
{
    FScheduler.SendAt(aTime);
}

qint64 TWakeSession::MinutesBetween(const QDateTime& a, const QDateTime& b)
{
    return TWakeScheduler::MinutesBetween(a, b);
}
