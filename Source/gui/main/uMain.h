#pragma once

#include "gui/tray/TrayIcon.h"

#include "core/machines/KeptSelection.h"
#include "core/session/Background.h"
#include "core/machines/MachineMonitor.h"
#include "core/session/SingleInstance.h"
#include "core/session/TrayPolicy.h"
#include "core/session/WakeSession.h"

#include <QMainWindow>
#include <memory>

namespace Ui {
class TMainform;
}
class QItemSelection;
class QModelIndex;
class QLabel;
class QTimer;
class TElidedLabel;
class TFavouritesPrefetch;
class TFavForm;
class TFormSettings;
class TGroupChoice;
class TTrayIcon;
class TTrayWatch;

// The main window: the MAC field with WAKE, the output box, the favourites,
// the status bar and the menu. The session does the work; the window shows
// what it reports and hands it the user's commands.
class TMainform : public QMainWindow, public IWakeView, public ITrayHost
{
    Q_OBJECT

public:
    // The normal start: creates the session over aSettingsDirectory and runs
    // the start-up sequence; an error in it goes to the error box.
    // With aPrefetch, the favourites are taken from it rather than read.
    explicit TMainform(const QString& aSettingsDirectory, TFavouritesPrefetch* aPrefetch = nullptr,
                       QWidget* aParent = nullptr);
    // Comes up over a session whose start-up already ran; nothing is sent again.
    explicit TMainform(TWakeSession& aSession, QWidget* aParent = nullptr);
    ~TMainform() override;

    // The dialogs are created after the window and live as long as it does.
    void SetDialogs(TFavForm* aFavForm, TFormSettings* aFormSettings);

    TWakeSession& Session() const override { return *FSession; }
    // The machines' states and their probes; probing runs while the window is visible.
    TMachineMonitor& Monitor() const override { return *FMonitor; }
    bool CloseDirect() const { return FCloseDirect; }

    void WakeUp(const QString& aMacAddress);
    void FavouriteAdd();
    void FavouriteDelete();
    // Asks, then runs the selected favourite's shutdown command.
    void FavouriteShutDown();
    void FavouriteEdit();
    void FavouriteShow();
    void ShowSettingsForm();
    void ShowAboutForm();

    // In the background. A -tray start keeps the tray icon for this run and
    // starts hidden where a tray exists.
    void SetTrayStart(bool aTrayStart);
    bool StartsHidden() const;
    // Closing hides the window: the tray is on (setting or -tray) and its
    // icon is seen now.
    bool TrayOn() const;
    TTrayIcon* Tray() const { return FTray; }
    void SetNotifier(std::shared_ptr<INotifier> aNotifier) { FNotifier = std::move(aNotifier); }
    // A notification unless the user turned them off.
    void Notify(const QString& aSummary, const QString& aBody = QString());
    // Shown, raised and activated.
    void ShowFromTray() override;
    // Ends the program, whatever the tray setting.
    void Quit() override;
    // Wakes the favourite named exactly aName (the tray menu's click).
    void WakeFavourite(const QString& aName) override;
    // What a later start handed over: shows the window unless it was a -tray
    // start, then does the sends its command line asked for.
    void HandOver(const THandOver& aHandOver);

    void ShowMacText(const QString& aText) override;
    void ShowOutputText(const QString& aText) override;
    void ShowStatusText(const QString& aText) override;
    void ShowErrorText(const QString& aText) override;
    void LanguageApplied() override;
    void FavouriteWoken(const TRouzelFavouriteItem& aFavourite) override;
    void ScheduledWakeFailed(const QString& aFavourite, const QString& aReason) override;
    void FavouriteShuttingDown(const TRouzelFavouriteItem& aFavourite) override;
    void RelayFailed(const QString& aSummary, const QString& aReason) override;

    void setVisible(bool aVisible) override;

protected:
    void showEvent(QShowEvent* aEvent) override;
    void hideEvent(QHideEvent* aEvent) override;
    void changeEvent(QEvent* aEvent) override;
    void closeEvent(QCloseEvent* aEvent) override;
    bool eventFilter(QObject* aWatched, QEvent* aEvent) override;

private slots:
    void Button_WakeUpClick();
    void Close1Click();
    void Add1Click();
    void Edit1Click();
    void Delete1Click();
    void Find1Click();
    // Lists of machines in and out.
    void Import1Click();
    void Export1Click();
    // A row wakes its favourite; below the last row, what the field holds.
    void ListView_FavouriteDblClick(const QModelIndex& aIndex);
    void ListView_FavouriteContextMenu(const QPoint& aPosition);
    void ShutDown1Click();
    void ListView_FavouriteSelectItem(const QItemSelection& aSelected, const QItemSelection& aDeselected);
    void Timer2sTimer();
    void Settings2Click();
    void About1Click();
    void LanguageClick(const QString& aCode);

private:
    explicit TMainform(QWidget* aParent);
    void FormCreate(const QString& aSettingsDirectory, TFavouritesPrefetch* aPrefetch);
    // Shows the session's favourites and starts watching the files.
    void AttachSession();
    void Retranslate();
    void RetranslateList();
    // The hint over an empty list.
    void UpdateEmptyHint();
    void PlaceEmptyHint();
    // The favourite of the selected row, or nullptr.
    const TRouzelFavouriteItem* SelectedFavourite() const;
    // The favourite dialog over a copy of aFavourite; OK saves it in place
    // of the favourite named aName, or as a new one when aName is null. Both
    // are copies: another window may delete the favourite while the dialog is open.
    void EditInDialog(QString aName, TRouzelFavouriteItem aFavourite);
    // After a completed command no row is selected, and the MAC field stays.
    void ClearSelection();
    TFavForm* FavForm();
    TFormSettings* FormSettings();
    // The tray icon as the setting, -tray and the desktop ask; closing quits
    // the program only without it.
    void UpdateTray();
    // The tray's policy over where the window stands now.
    TTrayPolicy TrayPolicy() const;
    // Probes run while the window is seen or the tray menu is open.
    void UpdateProbing();
    // The stored place, or the centre when that is off every screen.
    void PlaceWindow();
    // Keeps the place the user moved the window to.
    void SavePosition();

    std::unique_ptr<Ui::TMainform> ui;
    std::unique_ptr<TWakeSession> FOwnSession;
    TWakeSession* FSession = nullptr;
    bool FCloseDirect = false;
    bool FFilling = false;
    QString FLanguage;             // the language the window was last translated in
    QString FEditingName;          // the favourite the dialog edits; null for a new one
    TKeptSelection FKeptSelection; // across a reload of the list
    TElidedLabel* FStatusText = nullptr;
    bool FErrorShown = false; // the status bar holds a failure until the user's next command
    QLabel* FEmptyHint = nullptr;
    TGroupChoice* FGroupChoice = nullptr; // groups: the list's group filter
    TMachineMonitor* FMonitor = nullptr;
    QTimer* Timer2s = nullptr;
    TFavForm* FFavForm = nullptr;
    TFormSettings* FFormSettings = nullptr;
    TTrayIcon* FTray = nullptr;
    TTrayWatch* FTrayWatch = nullptr;
    std::shared_ptr<INotifier> FNotifier;
    bool FTrayStart = false;
    bool FQuitting = false;
    bool FShown = false;
    bool FPlaced = false;
    QPoint FPlacedAt;  // where the window was put; a move elsewhere is saved
    QSize FPlacedSize; // the frame's size when it was put there
};
