#!/usr/bin/env bash
# A panel that starts after Rouzel, as at a login: a -tray start with no tray
# yet shows its window; the tray's coming brings the icon (the StatusNotifier
# item registers, or the XEmbed icon asks to be docked), however late.
source "$(dirname "$0")/../../e2e/lib.sh"
# Nothing is sent: the one favourite has no address and no schedule.
require_private_network
require_tools Xvfb xdpyinfo dbus-daemon xdotool /usr/bin/python3
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
here="$(dirname "$0")"

dir=$(make_program_dir late)
cp "$BUILD"/librouzel_gui.so* "$dir/"
printf '[settings]\nlanguage=en\nhost=127.0.0.1\nport=47052\n' >"$dir/settings.ini"
printf '[Plain]\nMAC=00:00:00:00:00:0B\n' >"$dir/Favourites.ini"

# start_desktop NAME: a display and a session bus of their own.
start_desktop() {
    local display
    while :; do
        display=:$((40 + RANDOM % 50))
        [ -e "/tmp/.X11-unix/X${display#:}" ] || break
    done
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    export DISPLAY=$display
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    dbus-daemon --session --nofork --print-address=3 3>"$WORK/$1.bus" 2>/dev/null &
    for _ in $(seq 100); do [ -s "$WORK/$1.bus" ] && break; sleep 0.05; done
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/$1.bus")
}

# late_tray NAME COMMAND...: starts Rouzel, then two seconds later the tray;
# leaves the tray's record of icons in $WORK/NAME.items.
late_tray() {
    local name=$1; shift
    start_desktop "$name"
    "$dir/rouzel" -tray 2>"$WORK/$name.err" &
    pid=$!
    for _ in $(seq 50); do [ -n "$(xdotool search --onlyvisible --name 'Rouzel v2' 2>/dev/null)" ] && break; sleep 0.1; done
    check "$name: without a tray the -tray start shows its window" \
        test -n "$(xdotool search --onlyvisible --name 'Rouzel v2' 2>/dev/null)"
    sleep 2
    "$@" "$WORK/$name.items" >"$WORK/$name.tray" 2>&1 &
    for _ in $(seq 100); do grep -q ready "$WORK/$name.tray" 2>/dev/null && break; sleep 0.05; done
    for _ in $(seq 100); do [ -s "$WORK/$name.items" ] && break; sleep 0.1; done
    check "$name: the icon comes with the tray" test -s "$WORK/$name.items"
    check "$name: the program runs on" kill -0 "$pid"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

late_tray statusnotifier /usr/bin/python3 "$here/fake_tray.py" watch
late_tray xembed /usr/bin/python3 "$here/fake_xembed_tray.py"
finish
