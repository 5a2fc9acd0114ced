#!/usr/bin/env bash
# The window as a user sees it: from the start until the X server maps it
# (winstart.py, no exit hook in either program), with 1,000 and 100,000
# favourites, beside qtwin, the bare Qt window; then plain_window, the same
# widgets with none of our work, beside both (the floor any window like ours
# starts from); then the peak memory of each, timed to the first paint. Under
# Xvfb, inside the caller's private network namespace.
# Usage: run-winstart.sh BUILD WORKDIR RUNS
set -euo pipefail
BUILD=$1 work=$2 runs=$3
here=$(cd "$(dirname "$0")" && pwd)
display=$((100 + ($$ + 7) % 800))
Xvfb :$display -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done
export DISPLAY=:$display
for n in 1000 100000; do
    d=$work/winstart$n
    mkdir -p "$d"
    cp "$BUILD/rouzel" "$BUILD"/librouzel_*.so* "$d/"
    cp -r "$BUILD/locale" "$d/"
    touch "$d/.portable"
    printf '[settings]\nhost=127.0.0.1\nport=40009\n' >"$d/settings.ini"
    awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++)
        printf "[Machine %06d]\nMAC=00:11:22:%02X:%02X:%02X\nSendOnStart=0\nSendOnSchedule=0\nSchedule=07:30:00\n",
            i, int(i / 65536) % 256, int(i / 256) % 256, i % 256 }' >"$d/Favourites.ini"
    echo "== Window until mapped, $n favourites (median ms rouzel, bare window, ratio)"
    /usr/bin/python3 "$here/winstart.py" "$runs" '^Rouzel' "$d/rouzel" '^QtMinWin$' "$BUILD/bench/qtwin"
done
echo "== The same widgets, none of our work, until mapped (median ms plain window, bare window, ratio)"
/usr/bin/python3 "$here/winstart.py" "$runs" '^QtPlainWin$' "$BUILD/bench/plain_window" '^QtMinWin$' "$BUILD/bench/qtwin"
echo "== Window until mapped, 1,000 favourites, beside the plain window (median ms rouzel, plain window, ratio)"
/usr/bin/python3 "$here/winstart.py" "$runs" '^Rouzel' "$work/winstart1000/rouzel" '^QtPlainWin$' "$BUILD/bench/plain_window"
echo "== Peak memory until the first paint"
for prog in "$BUILD/bench/min_window" "$BUILD/bench/plain_window" "$work/winstart1000/rouzel" "$work/winstart100000/rouzel"; do
    ROUZEL_QUIT_WHEN_SHOWN=1 /usr/bin/time -f '%M' -o "$work/peak" "$prog" >/dev/null 2>&1
    echo "  $prog: $(($(tail -1 "$work/peak") / 1024)) MiB"
done
