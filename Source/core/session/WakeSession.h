#pragma once

#include "platform/net/NetInterfaces.h"
#include "platform/system/ProgramPaths.h"
#include "platform/net/UdpClient.h"
#include "core/machines/FavouritesModel.h"
#include "platform/files/FileLock.h"
#include "platform/files/FileStamp.h"
#include "core/remote/Relay.h"
#include "core/session/RelayBatch.h"
#include "core/settings/uConfig.h"
#include "core/favourites/uRouzelFavourite.h"
#include "core/settings/uStartPara.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// What the session shows: the MAC field, the output box and the status bar,
// plus the two moments a window must redraw itself.
class IWakeView
{
public:
    virtual ~IWakeView() = default;
    virtual void ShowMacText(const QString& aText) = 0;
    virtual void ShowOutputText(const QString& aText) = 0;
    virtual void ShowStatusText(const QString& aText) = 0;
    // A failure's status text: a window keeps it until the user's next command.
    virtual void ShowErrorText(const QString& aText) { ShowStatusText(aText); }
    virtual void LanguageApplied() {}
    virtual void FavouritesChanged() {}
    // A packet for aFavourite left on at least one way.
    virtual void FavouriteWoken(const TRouzelFavouriteItem& aFavourite) { Q_UNUSED(aFavourite); }
    // A scheduled wake of aFavourite failed for aReason (already the status text).
    virtual void ScheduledWakeFailed(const QString& aFavourite, const QString& aReason)
    {
        Q_UNUSED(aFavourite);
        Q_UNUSED(aReason);
    }
    // The shutdown command for aFavourite ran.
    virtual void FavouriteShuttingDown(const TRouzelFavouriteItem& aFavourite) { Q_UNUSED(aFavourite); }
    // A wake or shutdown the user asked for failed at a relay or the
    // shutdown destination: aSummary says which, aReason is ssh's (already
    // the status text).
    virtual void RelayFailed(const QString& aSummary, const QString& aReason)
    {
        Q_UNUSED(aSummary);
        Q_UNUSED(aReason);
    }
};

struct TFoundMachine;
// What AddFoundMachines did: the names it gave the favourites it added, and
// the machines it skipped as favourites already ("address (favourite)").
struct TFoundMachineAdds
{
    QStringList Added;
    QStringList Skipped;
};

// Everything the main window does that is not drawing: the settings, the
// favourites, every send and the start-up sequence.
class TFavouritesPrefetch;
class TFileWatch;
class TRelayRuns;

class TWakeSession
{
public:
    explicit TWakeSession(IWakeView& aView, QString aSettingsDirectory = ConfigDirectory());
    virtual ~TWakeSession();

    void SetView(IWakeView& aView) { FView = &aView; }
    const QString& SettingsDir() const { return FSettingsDirectory; }
    QString SettingsFileName() const { return FSettingsDirectory + QStringLiteral("settings.ini"); }
    QString FavouritesFileName() const { return FSettingsDirectory + QStringLiteral("Favourites.ini"); }
    // The favourites file of a session on aSettingsDirectory.
    static QString FavouritesFileIn(const QString& aSettingsDirectory);

    // Null until the start-up sequence has created them.
    TConfig* Config() const { return FConfig.get(); }
    TRouzelFavouriteList* Favourites() const { return FFav.get(); }
    // The favourites as a window shows them, made at the first call (a
    // silent start never pays for it) and kept up to date by every change.
    TFavouritesModel* FavouritesModel();

    // Every change a user makes. Each is a transaction on its file: under
    // the file's lock, the file is read again if it changed since we last
    // read or wrote it, the one change is applied to what it holds now and
    // the file replaced; only then does the change reach memory and the
    // model. A refusal raises and leaves memory and file as they were
    // (except that a file another window changed is taken in either way).
    // aName names the favourite as the window showed it; when another
    // window deleted or renamed it meanwhile, the change is refused.
    void AddFavourite(const TRouzelFavouriteItem& aValues);
    void EditFavourite(const QString& aName, const TRouzelFavouriteItem& aValues);
    void DeleteFavourite(const QString& aName);
    void RenameFavourite(const QString& aName, const QString& aNewName);
    // The language becomes active at once; the key is then saved.
    void ChooseLanguage(const QString& aCode);
    // Saves those of bound address, host, port and allInterfaces that the
    // user changed from aShown to aValues: what another window saved to the
    // others meanwhile stays.
    void SaveSettings(const TConfig& aShown, const TConfig& aValues);
    // The same against the values this session holds now.
    void SaveSettings(const TConfig& aValues);
    // Where the user moved the window; the one key alone.
    void SaveWindowPosition(const QPoint& aPosition);

    // Takes in what was written to either file since we last read or wrote it.
    void ReloadChangedFiles();
    // Runs ReloadChangedFiles shortly after either file changes on disk;
    // needs an event loop.
    void WatchFiles();

    // Raises EMyRouzelException for a malformed text; transport failures
    // become the status text and the result false. A favourite's own host,
    // port and SecureOn password take the place of the settings'. With
    // allInterfaces and no bound address, one datagram goes out per interface.
    // A favourite with a Relay is sent by the relay, through ssh; with
    // relays aside the result is true once that is under way, and the
    // outcome is reported when it is known.
    bool WakeUp(const QString& aMacAddress, const TRouzelFavouriteItem* aFavourite = nullptr);
    // WAKE and a double-click below the rows: the text of the MAC field. While it holds the
    // selected favourite's MAC, that favourite is woken with its own
    // destination, password and wait; any other text is a plain wake.
    bool WakeField(const QString& aMacText, const TRouzelFavouriteItem* aSelected);

    // Runs aFavourite's ShutdownCommand at its Shutdown destination through
    // ssh. Raises ERouzelFavouriteException when it has no destination; a
    // failure of ssh becomes the status text, a send error and the result
    // false (with relays aside: reported when it is known).
    bool ShutDown(const TRouzelFavouriteItem& aFavourite);
    // Raises ShutDown's error for a favourite without a destination, so a
    // window can tell before it asks.
    static void CheckShutDown(const TRouzelFavouriteItem& aFavourite);
    // With aAside (a window), ssh for a relayed wake or a shutdown runs on a
    // thread of its own and the call returns at once; the outcome comes to
    // the view on this thread through its event loop. Without (a silent
    // start), the call returns when ssh is done.
    void SetRelaysAside(bool aAside) { FRelaysAside = aAside; }
    // Relayed wakes and shutdowns under way whose outcome is not reported yet.
    qsizetype RelayRunsPending() const;
    // What runs commands on other machines (ssh unless a test hands in another).
    IRemoteRunner& RemoteRunner() const { return *FRemote; }
    void SetRemoteRunner(std::shared_ptr<IRemoteRunner> aRunner) { FRemote = std::move(aRunner); }

    // The start-up sequence after the window's translation: settings,
    // language, favourites, start-up sends, -mac, -fav. Returns whether silent
    // mode asks the program to close. An error ends the sequence where it was
    // raised and leaves what was built so far in place.
    bool Startup(const TStartPara& aParams);
    // The start-up takes its favourites from aPrefetch, which must outlive it.
    void SetFavouritesPrefetch(TFavouritesPrefetch* aPrefetch) { FPrefetch = aPrefetch; }
    void SendOnStartup();
    // The -mac and -fav of aParams, as at the end of the start-up sequence;
    // also what a later start hands the running window.
    void WakeFromCommandLine(const TStartPara& aParams);
    void ApplyLanguage(const QString& aCode);

    // Raises ERouzelFavouriteException when a favourite other than aItem
    // already has aName: the file keys its sections by name with ASCII case
    // folded, so two such favourites would overwrite each other.
    void CheckFavouriteName(const QString& aName, const TRouzelFavouriteItem* aItem) const;
    // The same for the favourite named exactly aOwnName (null for a new one).
    void CheckNewName(const QString& aName, const QString& aOwnName) const;
    // Whether CheckFavouriteName would refuse aName.
    bool IsFavouriteNameTaken(const QString& aName, const TRouzelFavouriteItem* aItem = nullptr) const;

    // "Find on network"'s add. The files are read again first, so that what
    // another window saved decides which machines are favourites already;
    // then each other machine becomes a favourite as FavouritesForMachines
    // makes it, in an add of its own as adding one by hand is. A failed add
    // raises; aAdds holds what was done up to it.
    void AddFoundMachines(const QList<TFoundMachine>& aMachines, TFoundMachineAdds& aAdds);

    // The schedule: each tick checks at most once a minute, and a check sends
    // every scheduled favourite whose time of day lies within a minute of it.
    // Times are the local wall clock, so setting the clock back repeats a minute.
    void ScheduleTick();
    void SendOnSchedule(const QDateTime& aTime);
    void SetClock(std::function<QDateTime()> aClock) { FClock = std::move(aClock); }
    // The minute of the last check; invalid (day zero) before the first.
    const QDateTime& LastTimeCheck() const { return FLastTimeCheck; }
    // Whole minutes of the absolute difference, counted in milliseconds.
    static qint64 MinutesBetween(const QDateTime& a, const QDateTime& b);

    // Transport errors of every send so far, in order, and a -fav that
    // matched no favourite.
    const QStringList& SendErrors() const { return FSendErrors; }

private:
    // Sends what waits in the batch and reports each failed send in order:
    // before any other error is recorded, and at the batch's end.
    void FlushBatch();
    // One datagram, over the batch's sockets while there is a batch.
    void Send(const QByteArray& aPacket, quint16 aPort, const QString& aHost, const QString& aBoundIp);
    bool WakeThroughRelay(const QString& aMacAddress, const TRouzelFavouriteItem& aFavourite);
    // Runs aCall here or aside and hands its outcome to aDone; the result
    // is false only for a failure known now.
    // aDestination: where aCall runs (a batch runs each destination's calls in turn).
    bool RunRelay(const QString& aDestination, std::function<void()> aCall,
                  std::function<void(bool, const QString&)> aDone);
    void RelayWakeDone(bool aDone, const QString& aError, const QString& aMacAddress,
                       const TRouzelFavouriteItem& aFavourite, bool aScheduled);
    void ShutDownDone(bool aDone, const QString& aError, const TRouzelFavouriteItem& aFavourite);
    // The log and the view learn of a scheduled wake that failed.
    void ScheduledWakeFailed(const QString& aName, const QString& aError);
    void ShutDownNamed(const TStartPara& aParams);
    bool WakeOnEveryInterface(const QString& aMacAddress, const QByteArray& aPacket,
                              const QList<TInterfaceAddress>& aInterfaces, const QString& aHost, quint16 aPort);
    template <typename TChange> void ChangeFavourites(TChange&& aChange);
    // Reads the favourites file again when it changed; true when it did.
    bool TakeInFavourites();
    void LoadFavourites(TRouzelFavouriteList& aList, const QString& aFileName);
    qsizetype IndexForChange(const QString& aName) const;
    void ReplaceFavourite(qsizetype aIndex, const TRouzelFavouriteItem& aValues);

    IWakeView* FView;
    QString FSettingsDirectory;
    std::unique_ptr<TConfig> FConfig;
    std::unique_ptr<TRouzelFavouriteList> FFav;
    TFileStamp FFavStamp; // the favourites file as we last read or wrote it
    std::unique_ptr<TFavouritesModel> FModel;
    std::unique_ptr<TFileWatch> FWatch;
    TUdpClient FClient;
    // While the start-up sends run: their sockets, kept from send to send,
    // and the wakes whose datagrams wait in the batch's queue.
    std::unique_ptr<TUdpBatch> FBatch;
    struct TWaitingWake
    {
        const TRouzelFavouriteItem* Favourite;
        quint64 Wake;
    };
    std::vector<TWaitingWake> FWaitingWakes;
    quint64 FWakes = 0; // wakes that got as far as a packet
    std::shared_ptr<IRemoteRunner> FRemote;
    bool FRelaysAside = false;
    bool FScheduling = false; // while the schedule sends
    std::unique_ptr<TRelayRuns> FRelayRuns;
    // The start-up's relayed commands, run side by side at its end (command line only).
    std::unique_ptr<TRelayBatch> FRelayBatch;
    QStringList FSendErrors;
    std::function<QDateTime()> FClock;
    QDateTime FLastTimeCheck;
    TFavouritesPrefetch* FPrefetch = nullptr;
};
