/*
 * Loads the favourites, turns them into rows, with their state if asked for, and writes them in
 * one piece as text or JSON.
 */
#include "cli/ListCommand.h"

#include "cli/Output.h"
#include "core/favourites/uRouzelFavourite.h"
#include "core/machines/MachineProbe.h"
#include "core/remote/Relay.h"
#include "core/session/OtherPrograms.h"
#include "core/session/WakeSession.h"
#include "core/settings/uStartPara.h"
#include "platform/system/Exception.h"
#include "platform/system/ProgramPaths.h"

#include <QFileInfo>

int RunListCommand(const TStartPara& aParams)
{
    TRouzelFavouriteList favourites;
    const QString file = TWakeSession::FavouritesFileIn(ConfigDirectory());
    try {
        // No file yet: no favourites.
        if (QFileInfo::exists(file))
            favourites.LoadFromFile(file);
    } catch (const Exception& e) {
        WriteMessage(MessageWithFullStop(e.Message()));
        return 1;
    }
    // A favourite with a relay is probed from there, as -wait does.
    std::unique_ptr<TRelayProbe> probe;
    // Without -state the probe stays null, and neither the ssh runner nor the network probe is
    // created.
    if (aParams.ListState())
        probe = std::make_unique<TRelayProbe>(std::make_shared<TSshRunner>(), std::make_shared<TNetworkProbe>());
    const QList<TListedFavourite> listed = ListedFavourites(favourites, probe.get());
    // The text may still sit in the buffer when this returns 0; the caller flushes and checks it.
    WriteOutput(aParams.Json() ? ListedJson(listed) : ListedText(listed));
    return 0;
}
