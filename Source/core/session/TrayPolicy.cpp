/*
 * Works out from one TTraySituation what the icon and the window do. Wanted and Available meet in
 * IconShown, on which hiding on close, starting hidden and bringing the window back depend. The
 * desktop's answer is kept after the first question, so a new situation needs a new policy object.
 */
#include "core/session/TrayPolicy.h"

bool TTrayPolicy::Available() const
{
    if (!FAvailable)
        FAvailable = FSituation.TrayAvailable && FSituation.TrayAvailable();
    return *FAvailable;
}

bool TTrayPolicy::Wanted() const
{
    return !FSituation.CloseDirect && (FSituation.Setting || FSituation.TrayStart);
}

bool TTrayPolicy::IconShown() const
{
    // The order matters: when the tray is not wanted, the desktop is not asked.
    return Wanted() && Available();
}

bool TTrayPolicy::ShowsWindow() const
{
    // A window never put up yet (a start before its first show) is shown by
    // the start itself.
    const bool hidden = !FSituation.WindowVisible && (FSituation.WindowPlaced || FSituation.IconMade);
    return hidden && !FSituation.Quitting && !FSituation.CloseDirect && !IconShown();
}

bool TTrayPolicy::LooksBeforeClose() const
{
    return !FSituation.Quitting && !FSituation.CloseDirect;
}

bool TTrayPolicy::HidesOnClose() const
{
    return !FSituation.Quitting && FSituation.IconMade && IconShown();
}

bool TTrayPolicy::StartsHidden() const
{
    return FSituation.TrayStart && IconShown();
}
