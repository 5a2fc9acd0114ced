#pragma once

#include <functional>
#include <optional>

// Where the window and the tray stand when the tray's policy is asked.
struct TTraySituation
{
    bool Setting = false;     // "Keep running in the system tray"
    bool TrayStart = false;   // a -tray start
    bool CloseDirect = false; // a window that only closes: its start-up did the work
    bool Quitting = false;    // Quit or File › Close: the program ends
    bool WindowVisible = false;
    bool WindowPlaced = false; // put on the screen once
    bool IconMade = false;
    // Whether the desktop shows the icon now; asked only when the answer
    // counts, and once: it may cost a round trip to the session bus.
    std::function<bool()> TrayAvailable;
};

// What the tray icon and the window do in a TTraySituation: the icon where
// the setting or -tray asks for it and a tray shows it, hiding on close only
// then, and the window back when the icon goes while it is hidden.
class TTrayPolicy
{
public:
    explicit TTrayPolicy(TTraySituation aSituation) : FSituation(std::move(aSituation)) {}

    // The setting or a -tray start asks for the tray, seen or not: a tray
    // that comes or goes is looked out for.
    bool Wanted() const;
    // The icon is made and shown: wanted, and a tray shows it now.
    bool IconShown() const;
    // Turned off or gone while the window is hidden: nothing else could
    // bring the window back.
    bool ShowsWindow() const;
    // Before a close is decided, a tray that came since is taken in.
    bool LooksBeforeClose() const;
    // Closing hides the window rather than ending the program: only where
    // its icon is there and seen.
    bool HidesOnClose() const;
    // A -tray start stays hidden where the icon is seen; without a tray it shows.
    bool StartsHidden() const;

private:
    bool Available() const;

    TTraySituation FSituation;
    mutable std::optional<bool> FAvailable;
};
