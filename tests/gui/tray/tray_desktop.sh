#!/usr/bin/env bash
# The tray on a desktop that has one, under Xvfb with a private session bus and
# a recording StatusNotifierWatcher: a -tray start registers its item and
# stays hidden, its menu (read over D-Bus) lists the favourites, "Show Rouzel"
# and "Quit", and the schedule sends while the window is hidden.
source "$(dirname "$0")/../../e2e/lib.sh"
# Every send goes to 127.0.0.1: the settings below say so. Office's probe
# goes to an address of this machine's own (a veth link), which the
# kernel answers locally; loopback itself is no machine to probe.
require_private_network
require_tools Xvfb xdpyinfo dbus-daemon xdotool /usr/bin/python3
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
fake="$(dirname "$0")/fake_tray.py"

display=:$((40 + RANDOM % 50))
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

dbus-daemon --session --nofork --print-address=3 3>"$WORK/bus.address" 2>/dev/null &
for _ in $(seq 100); do [ -s "$WORK/bus.address" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/bus.address")
/usr/bin/python3 "$fake" watch "$WORK/items" >"$WORK/watch.out" 2>&1 &
for _ in $(seq 100); do grep -q ready "$WORK/watch.out" 2>/dev/null && break; sleep 0.05; done

dir=$(make_program_dir tray)
cp "$BUILD"/librouzel_gui.so* "$dir/"
link_veth "" rztray0 10.99.0.1/32 "" rztray1 ""
port=47051
printf '[settings]\nlanguage=en\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"
while [ "$((10#$(date +%S)))" -ge 50 ]; do sleep 1; done
cat >"$dir/Favourites.ini" <<INI
[Office]
MAC=00:1A:2B:3C:4D:5E
SendOnSchedule=1
Schedule=$(date +%H:%M):00
Address=10.99.0.1
[Plain]
MAC=00:00:00:00:00:0B
[R&D Lab]
MAC=00:00:00:00:00:0C
INI

"$RECEIVER" 127.0.0.1 "$port" 1 10000 >"$WORK/schedule.out" &
receiver=$!
for _ in $(seq 100); do grep -q ready "$WORK/schedule.out" 2>/dev/null && break; sleep 0.02; done
"$dir/rouzel" -tray 2>"$WORK/tray.err" &
pid=$!
for _ in $(seq 100); do [ -s "$WORK/items" ] && break; sleep 0.1; done
check "the item registers with the watcher" test -s "$WORK/items"
wait "$receiver" || true
check "the schedule sent while hidden" test "$(grep -v ready "$WORK/schedule.out")" = "$(packet_hex 00:1A:2B:3C:4D:5E)"
check "no window is shown" test -z "$(xdotool search --onlyvisible --name 'Rouzel v2' 2>/dev/null)"
# Office was woken: hidden, only it is probed, and it answers (a refused
# connection on this machine's own address is an answer).
for _ in $(seq 50); do
    /usr/bin/python3 "$fake" menu "$(head -n1 "$WORK/items")" >"$WORK/menu.out" 2>&1 || true
    grep -q "^tooltip: Rouzel: 1 up" "$WORK/menu.out" && break
    sleep 0.2
done
cat "$WORK/menu.out"
check "the menu lists the favourites (states in words, names as written), Show Rouzel and Quit" \
    test "$(grep '^item:' "$WORK/menu.out" | tr '\n' '|')" = "item: Office (up)|item: Plain|item: R&D Lab|item: Show Rouzel|item: Quit|"
check "the tooltip sums up the states" grep -q "^tooltip: Rouzel: 1 up" "$WORK/menu.out"
check "the program runs on" kill -0 "$pid"

# A second plain start brings the window forward.
"$dir/rouzel"
check "a second start exits 0" test $? -eq 0
for _ in $(seq 50); do [ -n "$(xdotool search --onlyvisible --name 'Rouzel v2' 2>/dev/null)" ] && break; sleep 0.1; done
check "and the window shows" test -n "$(xdotool search --onlyvisible --name 'Rouzel v2' 2>/dev/null)"
kill "$pid"
wait "$pid" 2>/dev/null || true
finish
