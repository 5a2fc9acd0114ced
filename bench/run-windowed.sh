#!/usr/bin/env bash
# Whole-process cost of the windowed start, until the main window is first
# painted (each program ends right there, so its teardown is not counted),
# under Xvfb (inside the caller's private network namespace), with 0, 1,000
# and 100,000 favourites, beside the minimal Qt window program; then the peak
# memory of each.
# Usage: run-windowed.sh BUILD WORKDIR RUNS OUTDIR
set -euo pipefail
BUILD=$1 work=$2 runs=$3 out=$4
command -v Xvfb >/dev/null || { echo "Xvfb missing: windowed start not measured"; exit 0; }
display=$((100 + $$ % 800))
Xvfb :$display -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$display ] && break; sleep 0.1; done
export DISPLAY=:$display

counts=(0 1000 100000)
for n in "${counts[@]}"; do
    d=$work/win$n
    mkdir -p "$d"
    cp "$BUILD/rouzel" "$BUILD"/librouzel_*.so* "$d/"
    [ -d "$BUILD/locale" ] && cp -r "$BUILD/locale" "$d/"
    printf '[settings]\nhost=127.0.0.1\nport=40009\n' >"$d/settings.ini"
    awk -v n="$n" 'BEGIN { for (i = 1; i <= n; i++)
        printf "[Machine %06d]\nMAC=00:11:22:%02X:%02X:%02X\nSendOnStart=0\nSendOnSchedule=0\nSchedule=07:30:00\n",
            i, int(i / 65536) % 256, int(i / 256) % 256, i % 256 }' >"$d/Favourites.ini"
done
export ROUZEL_QUIT_WHEN_SHOWN=1
hyperfine -N --warmup 3 --runs "$runs" --export-markdown "$out/windowed-start.md" \
    -n "minimal Qt window" "$BUILD/bench/min_window" \
    -n "rouzel, 0 favourites" "$work/win0/rouzel" \
    -n "rouzel, 1000 favourites" "$work/win1000/rouzel" \
    -n "rouzel, 100000 favourites" "$work/win100000/rouzel"

echo "Peak memory (maximum resident set size):" | tee "$out/windowed-memory.txt"
for prog in "$BUILD/bench/min_window" "$work/win0/rouzel" "$work/win1000/rouzel" "$work/win100000/rouzel"; do
    /usr/bin/time -f '%M' -o "$work/peak" "$prog" >/dev/null 2>&1
    kb=$(tail -1 "$work/peak")
    echo "  $prog: $((kb / 1024)) MB" | tee -a "$out/windowed-memory.txt"
done
