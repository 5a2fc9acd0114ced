#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class TMainform;

// Whether the desktop shows tray icons (a StatusNotifierWatcher on the
// session bus, or an XEmbed tray); tests put a fake in.
bool TrayAvailable();
void SetTrayAvailability(std::function<bool()> aAvailable);

// The icon in the system tray and its menu: the favourites (a click wakes
// one; those with an address show their state), "Show Rouzel" and "Quit".
// Its tooltip sums up the states. While the menu is open the states are probed.
class TTrayIcon : public QObject
{
    Q_OBJECT

public:
    explicit TTrayIcon(TMainform& aMainform);
    ~TTrayIcon() override;

    void SetVisible(bool aVisible);
    bool Visible() const;
    QMenu* Menu() const { return FMenu.get(); }
    // Builds the menu anew from the favourites and their states.
    void FillMenu();
    QString ToolTip() const;
    void UpdateToolTip();
    bool MenuOpen() const { return FMenuOpen; }

signals:
    void MenuOpenChanged(bool aOpen);

private:
    TMainform& FMainform;
    std::unique_ptr<QMenu> FMenu; // a tray icon's menu has no parent widget
    QSystemTrayIcon* FIcon;
    bool FMenuOpen = false;
};
