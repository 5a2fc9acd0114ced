#pragma once

#include "core/favourites/uRouzelFavourite.h"

#include <QString>
#include <QTime>
#include <functional>
#include <optional>

// What the favourite dialog's fields hold, as the user left them. New fields
// come with a default, so callers that fill only some keep building; a value
// the dialog does not show has no field here and stays as the favourite has it.
struct TFavouriteInput
{
    QString Name;
    QString Mac;
    bool SendOnStart = false;
    bool SendOnSchedule = false;
    QTime Schedule{0, 0};
    QString Host;
    QString Port;
    QString Password;
    QString Address;
    QString Relay;
    QString Shutdown;
    QString ShutdownCommand;
    // Absent: kept as the favourite has them.
    std::optional<QString> Groups; // parted by commas, as typed
    std::optional<int> Repeat;     // 0: the settings' count
};

// Raises when aName may not be given to the favourite being edited.
using TFavouriteNameCheck = std::function<void(const QString& aName)>;

// aFavourite with aInput taken in, as OK in the dialog stores it: the MAC,
// the password, the port, the address, Relay and Shutdown are checked in
// that order, then the name with aNameCheck; the first refusal raises its
// ERouzelFavouriteException. Host, address, Relay, Shutdown and the command
// are kept trimmed, the name, MAC and password as typed; the schedule is cut
// to the minute; groups are tidied as SetGroups does. What the input leaves
// out (groups or packet count when absent, keys this version does not know)
// stays as aFavourite has it.
TRouzelFavouriteItem FavouriteFromInput(const TRouzelFavouriteItem& aFavourite, const TFavouriteInput& aInput,
                                        const TFavouriteNameCheck& aNameCheck = {});
