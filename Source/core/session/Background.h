#pragma once

#include "core/machines/MachineStates.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

// What a program running in the background tells the desktop.
class INotifier
{
public:
    virtual ~INotifier() = default;
    // One notification; a desktop without the service shows nothing, and nothing fails.
    virtual void Notify(const QString& aSummary, const QString& aBody) = 0;
};

// The trays a desktop offers at a moment.
struct TDesktopTrays
{
    bool StatusNotifier = false; // a StatusNotifierHost on the session bus
    bool XEmbed = false;         // an XEmbed tray manager on the X display
};

// Where the tray icon goes. Qt's icon picks once for the program's run, when
// it first looks: the StatusNotifier one if a host is there then, else the
// XEmbed one for good. So the first look waits until some tray is there.
enum class TTrayKind
{
    Unpicked,
    StatusNotifier,
    XEmbed
};
// The kind Qt picks when it first looks with aTrays there.
TTrayKind PickedTray(const TDesktopTrays& aTrays);
// Whether an icon of aKind is seen with aTrays there; Unpicked: whether one
// would be if it were made now.
bool TrayIconSeen(TTrayKind aKind, const TDesktopTrays& aTrays);

// A favourite's entry in the tray menu: its name and, where it has an
// address (aState given), its state in words, which a screen reader reads
// where the coloured dot is only seen. A menu takes a lone '&' for the mark
// of a shortcut key, so the name's are doubled.
QString TrayEntryText(const QString& aName, std::optional<TFavouriteState> aState = std::nullopt);

// At most this many entries in each menu of the tray, so that with "Show
// Rouzel" and "Quit" it fits on a screen.
constexpr qsizetype TrayMenuRows = 16;

// How many favourites the tray menu lists itself: all that fit, else the
// first ones in the list's order and "More" for the rest.
qsizetype TrayMenuDirect(qsizetype aCount, qsizetype aRows = TrayMenuRows);

// Favourites aFirst to aFirst + aCount - 1 in one menu: entries of its own
// when at most aRows, else Parts: submenus of neighbours, as few as keep each
// menu to aRows entries and as even in size as can be.
struct TTrayMenuPart
{
    qsizetype First = 0;
    qsizetype Count = 0;
    QList<TTrayMenuPart> Parts;
};
TTrayMenuPart TrayMenuPart(qsizetype aFirst, qsizetype aCount, qsizetype aRows = TrayMenuRows);

// The tray icon's tooltip: the program's name and how many favourites are in
// each state ("Rouzel: 2 up, 1 down"); the name alone without addresses.
QString StatesSummary(const TMachineStates& aStates);

// Where the window goes: aStored when its title strip (the top 32 pixels)
// lies on some screen at least 64 pixels wide, so it can be grabbed and moved;
// else (and without aStored) centred on aPrimary.
QPoint WindowPlace(const std::optional<QPoint>& aStored, const QSize& aFrameSize, const QList<QRect>& aScreens,
                   const QRect& aPrimary);
