#include "gui/tray/TrayIcon.h"

#include "gui/main/ErrorBox.h"
#include "gui/widgets/StateIcons.h"
#include "core/session/Background.h"
#include "gui/main/uMain.h"

#include <QIcon>
#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {
std::function<bool()>& Availability()
{
    static std::function<bool()> available = &QSystemTrayIcon::isSystemTrayAvailable;
    return available;
}
} // namespace

bool TrayAvailable()
{
    return Availability()();
}

void SetTrayAvailability(std::function<bool()> aAvailable)
{
    Availability() =
        aAvailable ? std::move(aAvailable) : std::function<bool()>(&QSystemTrayIcon::isSystemTrayAvailable);
}

TTrayIcon::TTrayIcon(TMainform& aMainform)
    : QObject(&aMainform), FMainform(aMainform), FMenu(std::make_unique<QMenu>()), FIcon(new QSystemTrayIcon(this))
{
    FMenu->setObjectName(QStringLiteral("TrayMenu"));
    FIcon->setObjectName(QStringLiteral("TrayIcon"));
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addFile(QStringLiteral(":/icons/rouzel-%1.png").arg(size), QSize(size, size));
    FIcon->setIcon(icon);
    FIcon->setContextMenu(FMenu.get());
    // The menu is made when it opens: the favourites change meanwhile.
    connect(FMenu.get(), &QMenu::aboutToShow, this, [this] {
        FillMenu();
        FMenuOpen = true;
        emit MenuOpenChanged(true);
    });
    connect(FMenu.get(), &QMenu::aboutToHide, this, [this] {
        FMenuOpen = false;
        emit MenuOpenChanged(false);
    });
    connect(FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason aReason) {
        if (aReason == QSystemTrayIcon::Trigger || aReason == QSystemTrayIcon::DoubleClick)
            FMainform.ShowFromTray();
    });
    TMachineStates& states = FMainform.Monitor().States();
    connect(&states, &TMachineStates::StateChanged, this, [this] {
        UpdateToolTip();
        // An open menu shows the states as they come.
        if (FMenuOpen)
            FillMenu();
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
    FMenu->clear();
    const TMachineStates& states = FMainform.Monitor().States();
    if (const TRouzelFavouriteList* favourites = FMainform.Session().Favourites()) {
        for (qsizetype i = 0; i < favourites->Count(); ++i) {
            const TRouzelFavouriteItem& item = (*favourites)[i];
            QAction* action = FMenu->addAction(item.Name());
            action->setToolTip(item.MAC());
            if (!item.Address().trimmed().isEmpty()) {
                const TStateRecord* record = states.State(item.Name());
                action->setIcon(StateIcon(record ? record->State : TFavouriteState::Unknown));
            }
            // By name: the list may change before the click.
            connect(action, &QAction::triggered, &FMainform,
                    [this, name = item.Name()] { FMainform.WakeFavourite(name); });
        }
        if (favourites->Count() > 0)
            FMenu->addSeparator();
    }
    QAction* show = FMenu->addAction(QCoreApplication::translate("TTrayIcon", "Show Rouzel"));
    show->setObjectName(QStringLiteral("TrayShow"));
    connect(show, &QAction::triggered, &FMainform, &TMainform::ShowFromTray);
    QAction* quit = FMenu->addAction(QCoreApplication::translate("TTrayIcon", "Quit"));
    quit->setObjectName(QStringLiteral("TrayQuit"));
    connect(quit, &QAction::triggered, &FMainform, &TMainform::Quit);
}

QString TTrayIcon::ToolTip() const
{
    return FIcon->toolTip();
}

void TTrayIcon::UpdateToolTip()
{
    FIcon->setToolTip(StatesSummary(FMainform.Monitor().States()));
}
