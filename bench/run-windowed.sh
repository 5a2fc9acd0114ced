#!/usr/bin/env bash
# Whole-process cost of the windowed start, until the main window is shown,
# under Xvfb (inside the caller's private network namespace), with 0 and with
# 1,000 favourites, beside the minimal Qt window program.
# Usage: run-windowed.sh BUILD WORKDIR RUNS OUTDIR
set -euo pipefail
BUILD=$1 work=$2 runs=$3 out=$4
command -v Xvfb >/dev/null || { echo "Xvfb missing: windowed start not measured"; exit 0; }
Xvfb :97 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X97 ] && break; sleep 0.1; done
export DISPLAY=:97

for n in 0 1000; do
    d=$work/win$n
    mkdir -p "$d"
    cp "$BUILD/rouzel" "$BUILD"/librouzel_*.so* "$d/"
    [ -d "$BUILD/locale" ] && cp -r "$BUILD/locale" "$d/"
    printf '[settings]\nhost=127.0.0.1\nport=40009\n' >"$d/settings.ini"
    : >"$d/Favourites.ini"
    for i in $(seq 1 "$n"); do
        printf '[Machine %04d]\nMAC=00:11:22:33:%02X:%02X\nSendOnStart=0\nSendOnSchedule=0\nSchedule=07:30:00\n' \
            "$i" $((i / 256)) $((i % 256)) >>"$d/Favourites.ini"
    done
done
ROUZEL_QUIT_WHEN_SHOWN=1 hyperfine -N --warmup 3 --runs "$runs" --export-markdown "$out/windowed-start.md" \
    -n "minimal Qt window" "$BUILD/bench/min_window" \
    -n "rouzel, 0 favourites" "$work/win0/rouzel" \
    -n "rouzel, 1000 favourites" "$work/win1000/rouzel"
