/*
 * Turns what the dialog holds into a favourite in two phases: the checks, which may raise, then
 * the setters on a copy. The favourite passed in is not altered, so a caller can store the result
 * or drop it.
 */
#include "core/session/FavouriteInput.h"

#include "core/favourites/FavouriteGroups.h"
#include "core/machines/MachineProbe.h"
#include "platform/text/TimeText.h"

TRouzelFavouriteItem FavouriteFromInput(const TRouzelFavouriteItem& aFavourite, const TFavouriteInput& aInput,
                                        const TFavouriteNameCheck& aNameCheck)
{
    // Every check comes before anything is taken in, so a refusal leaves the
    // dialog open with what the user typed.
    TRouzelFavouriteItem::CheckMac(aInput.Mac);
    TRouzelFavouriteItem::CheckPassword(aInput.Password);
    const std::optional<quint16> port = TRouzelFavouriteItem::CheckPort(aInput.Port);
    CheckMachineAddress(aInput.Address);
    // Trimmed before the check, so the text checked is the text stored.
    const QString relay = aInput.Relay.trimmed();
    const QString shutdown = aInput.Shutdown.trimmed();
    CheckSshDestination(QStringLiteral("Relay"), relay);
    CheckSshDestination(QStringLiteral("Shutdown"), shutdown);
    if (aNameCheck)
        aNameCheck(aInput.Name);

    TRouzelFavouriteItem favourite(aFavourite);
    favourite.SetName(aInput.Name);
    favourite.SetMAC(aInput.Mac);
    favourite.SetSendOnStart(aInput.SendOnStart);
    favourite.SetSendOnSchedule(aInput.SendOnSchedule);
    // Rebuilt from hour and minute to drop the seconds: 07:30:45 is stored as 07:30.
    favourite.SetSchedule(TimeToFraction(QTime(aInput.Schedule.hour(), aInput.Schedule.minute())));
    favourite.SetHost(aInput.Host.trimmed());
    favourite.SetPort(port);
    favourite.SetPassword(aInput.Password);
    favourite.SetAddress(aInput.Address.trimmed());
    favourite.SetRelay(relay);
    favourite.SetShutdown(shutdown);
    favourite.SetShutdownCommand(aInput.ShutdownCommand.trimmed());
    if (aInput.Groups)
        favourite.SetGroups(GroupsOfText(*aInput.Groups));
    // Three cases: absent keeps the favourite's count, 0 or less clears it, and 3 sets it to 3.
    if (aInput.Repeat)
        favourite.SetRepeat(*aInput.Repeat > 0 ? std::optional<int>(*aInput.Repeat) : std::nullopt);
    return favourite;
}
