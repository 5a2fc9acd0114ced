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

// The tray icon's tooltip: the program's name and how many favourites are in
// each state ("Rouzel: 2 up, 1 down"); the name alone without addresses.
QString StatesSummary(const TMachineStates& aStates);

// Where the window goes: aStored when its title strip (the top 32 pixels)
// lies on some screen at least 64 pixels wide, so it can be grabbed and moved;
// else (and without aStored) centred on aPrimary.
QPoint WindowPlace(const std::optional<QPoint>& aStored, const QSize& aFrameSize, const QList<QRect>& aScreens,
                   const QRect& aPrimary);
