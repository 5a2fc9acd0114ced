#pragma once

#include "core/session/Background.h"

#include <QHash>
#include <QObject>
#include <tuple>
#include <functional>
#include <memory>

class QAction;
class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class TMachineMonitor;
class TWakeSession;
class TRouzelFavouriteItem;
class TRouzelFavouriteList;

// The desktop's trays now: the session bus asked for a StatusNotifierHost,
// the X display for an XEmbed tray manager.
TDesktopTrays DesktopTrays();
// Whether the tray icon is seen now, or would be if it were made now.
bool TrayAvailable();
// Tests put a fake in: both kinds of tray there or neither.
void SetTrayAvailability(std::function<bool()> aAvailable);

// Says when the tray icon may have come into sight or gone (a panel started
// after the program, or ended): at once when the StatusNotifierWatcher comes
// or goes on the session bus or a host registers there, and for the XEmbed
// tray at the next look, every two seconds while it watches.
class TTrayWatch : public QObject
{
    Q_OBJECT

public:
    explicit TTrayWatch(QObject* aParent = nullptr);
    void SetWatching(bool aWatching);
    bool Watching() const;

signals:
    void Changed();

private slots:
    void AskBus();
    void Look();

private:
    QTimer* FTimer;
    QDBusServiceWatcher* FBusWatch = nullptr;
    bool FStatusNotifier = false; // as the bus last said
    bool FSeen = false;
};

// What the tray asks of the program behind it (the main window), so that the
// tray never needs the window itself.
class ITrayHost
{
public:
    virtual ~ITrayHost() = default;
    virtual TWakeSession& Session() const = 0;
    virtual TMachineMonitor& Monitor() const = 0;
    // Shown, raised and activated.
    virtual void ShowFromTray() = 0;
    virtual void Quit() = 0;
    // Wakes the favourite named exactly aName.
    virtual void WakeFavourite(const QString& aName) = 0;
};

// The icon in the system tray and its menu: the favourites (a click wakes
// one; those with an address show their state, in words too), "Show Rouzel"
// and "Quit", with no menu longer than TrayMenuRows entries. Its tooltip
// sums up the states. While the menu is open the states are probed.
class TTrayIcon : public QObject
{
    Q_OBJECT

public:
    TTrayIcon(ITrayHost& aHost, QObject* aParent);
    ~TTrayIcon() override;

    void SetVisible(bool aVisible);
    bool Visible() const;
    QMenu* Menu() const { return FMenu.get(); }
    // Brings the menu up to date: made anew when the favourites it lists have
    // changed, else their entries are updated in place, as is each on a
    // change of its state (a desktop that draws the menu itself fetches a
    // new menu whole).
    void FillMenu();
    QString ToolTip() const;
    void UpdateToolTip();

private:
    // What the menu was made from: each favourite's name, MAC and whether it has an address.
    using TListed = QList<std::tuple<QString, QString, bool>>;

    void MakeMenu(const TRouzelFavouriteList* aFavourites);
    void AddPart(QMenu* aMenu, const TTrayMenuPart& aPart, const TRouzelFavouriteList& aFavourites);
    void AddEntry(QMenu* aMenu, const TRouzelFavouriteItem& aFavourite);
    void ShowState(const QString& aName);

    ITrayHost& FHost;
    std::unique_ptr<QMenu> FMenu; // a tray icon's menu has no parent widget
    QSystemTrayIcon* FIcon;
    TListed FListed;
    bool FMade = false;
    QHash<QString, QAction*> FEntries; // those with an address, by name
    QMenu* FMore = nullptr;
    QMenu* FWakeGroup = nullptr; // groups: one entry per group
    QAction* FShow = nullptr;
    QAction* FQuit = nullptr;
};
