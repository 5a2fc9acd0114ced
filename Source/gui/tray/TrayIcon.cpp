/*
 * Puts the program's icon and its menu of favourites in the system tray, and works out whether
 * that icon can be seen on the desktop. The kind of tray is picked once, when the first icon is
 * made, and later questions of sight are judged against that pick. The watch keeps the session
 * bus's last answer, asks the X display at each timer tick, and reports only when the result
 * flips. The menu is filled at construction and again at each opening. State changes reach their
 * entries by name, while clicks go back through the host or its session.
 */
#include "gui/tray/TrayIcon.h"

#include "gui/widgets/StateIcons.h"
#include "gui/widgets/GroupChoice.h"
#include "core/favourites/FavouriteGroups.h"
#include "core/session/Background.h"
#include "core/machines/MachineMonitor.h"
#include "core/session/WakeSession.h"

#include "gui/tray/DesktopNotifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <utility>
#include <xcb/xcb.h>

namespace {

// Serves both as the bus name and as the interface name, in the property call and in the signal
// connection.
const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");

// Empty unless a fake was set; an empty function tests false, and then the real desktop is asked.
std::function<bool()>& FakeAvailability()
{
    static std::function<bool()> fake;
    return fake;
}

// Qt's choice, once for the run; see TTrayKind.
TTrayKind& PickedKind()
{
    static TTrayKind kind = TTrayKind::Unpicked;
    return kind;
}

// Asked ourselves rather than through QSystemTrayIcon::isSystemTrayAvailable:
// Qt keeps its first answer about the D-Bus tray for the rest of the run.
bool AskStatusNotifierHost()
{
    // Must come before sessionBus(), the call that connects and so could launch a bus.
    if (!SessionBusKnown())
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        WatcherService, WatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << WatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // Otherwise the mere question could make the bus start a watcher service.
    call.setAutoStartService(false);
    // Blocks the calling thread for up to two seconds. A timeout or a missing service comes back
    // as an error message, which counts as no host.
    const QDBusMessage answer = bus.call(call, QDBus::Block, 2000);
    // Properties.Get wraps its value in a variant, hence the two steps. An answer of another type
    // unwraps to an invalid QVariant, which reads as false.
    return answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty() &&
           answer.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// xcb allocates its replies with malloc and leaves them to the caller, so delete would be wrong
// here.
struct TFreeDeleter
{
    void operator()(void* aPointer) const { std::free(aPointer); }
};

// The tray manager owns the selection _NET_SYSTEM_TRAY_S<screen> on the display.
bool AskXEmbedTray()
{
    // Null without an application object or when Qt runs on another platform than X11, Wayland for
    // instance; then there is no XEmbed tray to find.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* connection = x11->connection();
    // Kept for the run, so the name is looked up once. A failed lookup leaves it at XCB_ATOM_NONE
    // and the next call tries again.
    static xcb_atom_t selection = XCB_ATOM_NONE;
    if (selection == XCB_ATOM_NONE) {
        char* host = nullptr;
        int display = 0, screen = 0;
        // The null name makes xcb read DISPLAY: ":0.1" gives screen 1 and so _NET_SYSTEM_TRAY_S1.
        // Only the screen is used, but host is allocated and must be freed.
        if (!xcb_parse_display(nullptr, &host, &display, &screen))
            screen = 0;
        std::free(host);
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
        // The 0 asks for the atom to be created if missing, so it can be kept even when no tray
        // manager has started yet.
        const std::unique_ptr<xcb_intern_atom_reply_t, TFreeDeleter> atom(xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr));
        if (!atom)
            return false;
        selection = atom->atom;
    }
    const std::unique_ptr<xcb_get_selection_owner_reply_t, TFreeDeleter> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// Qt looks at the trays when its first icon is made, and picks then.
QSystemTrayIcon* MadeIcon(QObject* aParent)
{
    // Noted just before the icon is made, so that our pick rests on the same trays Qt is about to
    // look at. Later icons keep the first pick.
    if (PickedKind() == TTrayKind::Unpicked)
        PickedKind() = PickedTray(DesktopTrays());
    return new QSystemTrayIcon(aParent);
}

bool Seen(const TDesktopTrays& aTrays)
{
    return TrayIconSeen(PickedKind(), aTrays);
}

} // namespace

TDesktopTrays DesktopTrays()
{
    if (FakeAvailability()) {
        const bool there = FakeAvailability()();
        return TDesktopTrays{there, there};
    }
    return TDesktopTrays{AskStatusNotifierHost(), AskXEmbedTray()};
}

// Without a fake this asks both trays afresh at each call and may wait for the bus.
bool TrayAvailable()
{
    return Seen(DesktopTrays());
}

// An empty function takes the fake away. Set it before a watch starts: SetWatching decides at that
// moment whether to listen to the bus.
void SetTrayAvailability(std::function<bool()> aAvailable)
{
    FakeAvailability() = std::move(aAvailable);
}

TTrayWatch::TTrayWatch(QObject* aParent) : QObject(aParent), FTimer(new QTimer(this))
{
    FTimer->setInterval(2000);
    connect(FTimer, &QTimer::timeout, this, &TTrayWatch::Look);
}

void TTrayWatch::SetWatching(bool aWatching)
{
    // The timer's activity is the only record of watching. A repeated call ends here, so the bus
    // is not subscribed to twice.
    if (aWatching == Watching())
        return;
    if (!aWatching) {
        FTimer->stop();
        if (FBusWatch) {
            // The signal must be disconnected on the connection it was made on, with the same
            // arguments; the service watcher holds that connection, so it is deleted last.
            QDBusConnection bus = FBusWatch->connection();
            bus.disconnect(WatcherService, WatcherPath, WatcherService, QStringLiteral("StatusNotifierHostRegistered"),
                           this, SLOT(AskBus()));
            delete FBusWatch;
            FBusWatch = nullptr;
        }
        return;
    }
    if (!FakeAvailability() && SessionBusKnown()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            FBusWatch = new QDBusServiceWatcher(
                WatcherService, bus,
                QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
            connect(FBusWatch, &QDBusServiceWatcher::serviceRegistered, this, &TTrayWatch::AskBus);
            connect(FBusWatch, &QDBusServiceWatcher::serviceUnregistered, this, &TTrayWatch::AskBus);
            // A watcher may come before the panel's host registers with it.
            bus.connect(WatcherService, WatcherPath, WatcherService, QStringLiteral("StatusNotifierHostRegistered"),
                        this, SLOT(AskBus()));
        }
    }
    // Asked after subscribing, so a change in between still arrives as a signal. The starting
    // state is stored without emitting Changed.
    FStatusNotifier = AskStatusNotifierHost();
    FSeen = TrayAvailable();
    FTimer->start();
}

bool TTrayWatch::Watching() const
{
    return FTimer->isActive();
}

// Serves all three bus signals alike by asking again instead of deducing the answer from the
// signal. Once the watcher is gone the call fails, which reads as no host.
void TTrayWatch::AskBus()
{
    FStatusNotifier = AskStatusNotifierHost();
    Look();
}

void TTrayWatch::Look()
{
    // The bus's answer is kept from its last change; only the display is asked each time.
    const bool seen = FakeAvailability() ? Seen(DesktopTrays()) : Seen(TDesktopTrays{FStatusNotifier, AskXEmbedTray()});
    if (seen == FSeen)
        return;
    // Stored before the signal, so a slot that leads back here finds the new value and does not
    // emit again.
    FSeen = seen;
    emit Changed();
}

TTrayIcon::TTrayIcon(ITrayHost& aHost, QObject* aParent)
    : QObject(aParent), FHost(aHost), FMenu(std::make_unique<QMenu>()), FIcon(MadeIcon(this))
{
    FMenu->setObjectName(QStringLiteral("TrayMenu"));
    FIcon->setObjectName(QStringLiteral("TrayIcon"));
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/icons/rouzel-%1.png").arg(size), QSize(size, size));
    FIcon->setIcon(icon);
    // The icon does not take ownership of the menu; FMenu keeps it.
    FIcon->setContextMenu(FMenu.get());
    // The favourites may have changed since the menu was last open.
    connect(FMenu.get(), &QMenu::aboutToShow, this, [this] {
        FillMenu();
        FHost.Monitor().SetMenuOpen(true);
    });
    connect(FMenu.get(), &QMenu::aboutToHide, this, [this] { FHost.Monitor().SetMenuOpen(false); });
    connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason aReason) {
        // Other reasons, such as a middle click or the request for the context menu, do not show
        // the window.
        if (aReason == QSystemTrayIcon::Trigger || aReason == QSystemTrayIcon::DoubleClick)
            FHost.ShowFromTray();
    });
    TMachineStates& states = FHost.Monitor().States();
    // The tooltip sums up all machines, so any change renews it; in the menu only the named
    // machine's entry is touched.
    connect(&states, &TMachineStates::StateChanged, this, [this](const QString& aName) {
        UpdateToolTip();
        ShowState(aName);
    });
    FillMenu();
    UpdateToolTip();
}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::SetVisible(bool aVisible)
{
    FIcon->setVisible(aVisible);
}

bool TTrayIcon::Visible() const
{
    return FIcon->isVisible();
}

void TTrayIcon::FillMenu()
{
    // May be null; the menu then holds only Show and Quit.
    const TRouzelFavouriteList* favourites = FHost.Session().Favourites();
    TListed listed;
    if (favourites) {
        listed.reserve(favourites->Count());
        for (qsizetype i = 0; i < favourites->Count(); ++i) {
            const TRouzelFavouriteItem& item = (*favourites)[i];
            // The last field uses the same test as AddEntry. Gaining or losing an address
            // therefore rebuilds the menu, while changing one address for another does not.
            listed.append({item.Name(), item.MAC(), !item.Address().trimmed().isEmpty()});
        }
    }
    // FMade matters with no favourites: the empty list equals the initial FListed, and without the
    // flag FShow and FQuit would still be null below.
    if (!FMade || listed != FListed) {
        FListed = std::move(listed);
        MakeMenu(favourites);
    } else {
        for (auto entry = FEntries.cbegin(); entry != FEntries.cend(); ++entry)
            ShowState(entry.key());
    }
    // Groups: made anew at each opening, as they change with any edit.
    delete std::exchange(FWakeGroup, nullptr);
    // Runs after MakeMenu, as FShow marks the place to insert. A null result means no group
    // submenu.
    if (favourites)
        if ((FWakeGroup = AddWakeGroupMenu(FMenu.get(), FavouriteGroups(*favourites),
                                           [this](const QString& aGroup) { FHost.Session().WakeGroup(aGroup); })))
            FMenu->insertMenu(FShow, FWakeGroup);
    // The language may have changed.
    if (FMore)
        FMore->setTitle(QCoreApplication::translate("TTrayIcon", "More"));
    FShow->setText(QCoreApplication::translate("TTrayIcon", "Show Rouzel"));
    FQuit->setText(QCoreApplication::translate("TTrayIcon", "Quit"));
}

void TTrayIcon::MakeMenu(const TRouzelFavouriteList* aFavourites)
{
    FMenu->clear();
    // Submenus are the menu's children; clear() leaves them.
    qDeleteAll(FMenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    // These pointed to objects just deleted. FMore stays null when all favourites fit in the menu
    // itself, and FillMenu tests for that.
    FMore = nullptr;
    FWakeGroup = nullptr;
    FEntries.clear();
    FMade = true;
    const qsizetype count = aFavourites ? aFavourites->Count() : 0;
    const qsizetype direct = TrayMenuDirect(count);
    for (qsizetype i = 0; i < direct; ++i)
        AddEntry(FMenu.get(), (*aFavourites)[i]);
    // The rest goes under More. If 10 of 30 favourites are direct, the part starts at index 10 and
    // counts 20.
    if (direct < count) {
        FMore = FMenu->addMenu(QString());
        FMore->setObjectName(QStringLiteral("TrayMore"));
        AddPart(FMore, TrayMenuPart(direct, count - direct), *aFavourites);
    }
    if (count > 0)
        FMenu->addSeparator();
    // Made without text; FillMenu sets it on each run, which also follows a change of language.
    FShow = FMenu->addAction(QString());
    FShow->setObjectName(QStringLiteral("TrayShow"));
    connect(FShow, &QAction::triggered, this, [this] { FHost.ShowFromTray(); });
    FQuit = FMenu->addAction(QString());
    FQuit->setObjectName(QStringLiteral("TrayQuit"));
    connect(FQuit, &QAction::triggered, this, [this] { FHost.Quit(); });
}

void TTrayIcon::AddPart(QMenu* aMenu, const TTrayMenuPart& aPart, const TRouzelFavouriteList& aFavourites)
{
    // A part without subparts is a leaf: First 10 and Count 5 add the favourites 10 to 14.
    if (aPart.Parts.isEmpty()) {
        for (qsizetype i = aPart.First; i < aPart.First + aPart.Count; ++i)
            AddEntry(aMenu, aFavourites[i]);
        return;
    }
    // Each subpart must hold at least one favourite, since its title reads the one at First +
    // Count - 1. The submenus nest as children, so deleting the top one removes them all.
    for (const TTrayMenuPart& part : aPart.Parts) {
        // Named by its first and last favourite, as a dictionary's page.
        const QString title = TrayEntryText(aFavourites[part.First].Name()) + QStringLiteral(" – ") +
                              TrayEntryText(aFavourites[part.First + part.Count - 1].Name());
        AddPart(aMenu->addMenu(title), part, aFavourites);
    }
}

void TTrayIcon::AddEntry(QMenu* aMenu, const TRouzelFavouriteItem& aFavourite)
{
    QAction* action = aMenu->addAction(TrayEntryText(aFavourite.Name()));
    action->setToolTip(aFavourite.MAC());
    // Only favourites with an address enter FEntries, so the others never show a state.
    if (!aFavourite.Address().trimmed().isEmpty()) {
        FEntries.insert(aFavourite.Name(), action);
        ShowState(aFavourite.Name());
    }
    // By name: the list may change before the click.
    connect(action, &QAction::triggered, this, [this, name = aFavourite.Name()] { FHost.WakeFavourite(name); });
}

void TTrayIcon::ShowState(const QString& aName)
{
    // Null for a favourite without an address or a name not in the menu, so callers need not check
    // first.
    QAction* action = FEntries.value(aName);
    if (!action)
        return;
    // A machine without a record yet is shown as Unknown.
    const TStateRecord* record = FHost.Monitor().States().State(aName);
    const TFavouriteState state = record ? record->State : TFavouriteState::Unknown;
    // Only what changed: each change of an entry goes to the desktop's menu.
    const QString text = TrayEntryText(aName, state);
    if (action->text() != text)
        action->setText(text);
    // The data holds the state last drawn. A new action's data is invalid and differs from any
    // number, so its first icon is set even for state 0.
    if (action->data() != QVariant(int(state))) {
        action->setData(int(state));
        action->setIcon(StateIcon(state));
    }
}

QString TTrayIcon::ToolTip() const
{
    return FIcon->toolTip();
}

void TTrayIcon::UpdateToolTip()
{
    FIcon->setToolTip(StatesSummary(FHost.Monitor().States()));
}
