#!/usr/bin/env bash
# What Rouzel costs hidden in the tray: CPU wake-ups (context switches of all
# its threads) and packets on the wire per minute, with no favourites and
# with 50 favourites that have an address. Under Xvfb, with a private session
# bus whose fake StatusNotifierWatcher makes the tray exist, inside a private
# network namespace (the addresses are 127.0.0.x: every probe would be on lo).
# Usage: bench/hidden_cost.sh [SECONDS]   (60 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${ROUZEL_BENCH_INSIDE:-}" != 1 ]; then
    exec unshare --net --mount --propagation private -- env ROUZEL_BENCH_INSIDE=1 bash "$0" "$@"
fi
ip link set lo up
seconds=${1:-60}
BUILD=$PWD/build
work=$(mktemp -d)
trap 'jobs -p | xargs -r kill 2>/dev/null || true; rm -rf "$work"' EXIT
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
Xvfb :77 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=:77
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
dbus-daemon --session --nofork --print-address=3 3>"$work/bus" 2>/dev/null &
for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus")
/usr/bin/python3 tests/gui/tray/fake_tray.py watch "$work/items" >"$work/watch.out" 2>&1 &
for _ in $(seq 100); do grep -q ready "$work/watch.out" 2>/dev/null && break; sleep 0.05; done

switches() { # all threads' context switches of process $1
    cat /proc/"$1"/task/*/status | awk '/ctxt_switches/ {n += $2} END {print n}'
}
lo_packets() { cat /sys/class/net/lo/statistics/tx_packets; }

measure() { # measure NAME FAVOURITES
    local dir=$work/$1
    mkdir -p "$dir"
    cp "$BUILD/rouzel" "$BUILD"/librouzel_core.so* "$BUILD"/librouzel_gui.so* "$dir/"
    cp -r "$BUILD/locale" "$dir/"
    touch "$dir/.portable"
    printf '[settings]\nlanguage=en\nhost=127.0.0.1\nport=9\ntray=1\n' >"$dir/settings.ini"
    : >"$dir/Favourites.ini"
    for i in $(seq "$2"); do
        printf '[PC %s]\nMAC=02:00:00:00:00:%02X\nAddress=127.0.0.%s\n' "$i" "$i" "$((i + 1))" >>"$dir/Favourites.ini"
    done
    "$dir/rouzel" -tray 2>/dev/null &
    local pid=$!
    sleep 5 # past the start
    local s0 p0 s1 p1
    s0=$(switches "$pid"); p0=$(lo_packets)
    sleep "$seconds"
    s1=$(switches "$pid"); p1=$(lo_packets)
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$1: $(((s1 - s0) * 60 / seconds)) wake-ups per minute, $(((p1 - p0) * 60 / seconds)) packets per minute"
}
measure "no favourites" 0
measure "50 favourites with addresses" 50
