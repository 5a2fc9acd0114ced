#!/usr/bin/env bash
# The window's place under a window manager that frames it (openbox on Xvfb):
# a stored place is the frame's, the window comes up there start after start,
# and settings.ini is written only after the user moved the window.
source "$(dirname "$0")/../../e2e/lib.sh"
require_private_network
require_tools Xvfb xdpyinfo xdotool xwininfo xprop openbox
unset WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_RUNTIME_DIR

# A display of its own: Xvfb picks a free number and tells it.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" >/dev/null 2>&1 &
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$WORK/display")
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox --sm-disable >/dev/null 2>&1 &
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

dir=$(make_program_dir place)
cp "$BUILD"/librouzel_gui.so* "$dir/"
settings="$dir/settings.ini"

# Starts the program and waits until the manager has framed its window.
start() {
    "$dir/rouzel" 2>>"$WORK/rouzel.err" &
    pid=$!
    window=
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --name 'Rouzel v2' 2>/dev/null | head -n1) || true
        [ -n "$window" ] && xprop -id "$window" _NET_FRAME_EXTENTS 2>/dev/null | grep -q = && break
        sleep 0.1
    done
    sleep 0.5
}
# The frame's top-left corner on the screen: the inside's less the frame's left and top.
frame() {
    local x y extents left top
    x=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {print $4}')
    y=$(xwininfo -id "$window" | awk '/Absolute upper-left Y/ {print $4}')
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //')
    left=${extents%%,*}
    top=$(echo "$extents" | cut -d, -f3 | tr -d ' ')
    echo "$((x - left)),$((y - top))"
}
# Closes the window as its close button does and waits for the program to end.
quit() {
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    xdotool key alt+F4 >/dev/null 2>&1 || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

printf '[settings]\nlanguage=en\nhost=127.0.0.1\nport=47061\nwindowPosition=100,200\n' >"$settings"
cp "$settings" "$WORK/stored"
for n in 1 2 3; do
    start
    check "start $n: the frame at the stored place" test "$(frame)" = 100,200
    quit
done
check "a window not moved writes nothing" cmp -s "$settings" "$WORK/stored"

printf '[settings]\nlanguage=en\nhost=127.0.0.1\nport=47061\n' >"$settings"
cp "$settings" "$WORK/none"
start
quit
check "without a stored place nothing is written" cmp -s "$settings" "$WORK/none"

start
xdotool windowmove --sync "$window" 300 400 >/dev/null 2>&1 || true
sleep 0.5
moved=$(frame)
quit
check "a move is written as the frame's place" grep -qx "windowPosition=$moved" "$settings"
cp "$settings" "$WORK/moved"
start
check "the next start puts it there" test "$(frame)" = "$moved"
quit
check "and writes nothing" cmp -s "$settings" "$WORK/moved"
finish
