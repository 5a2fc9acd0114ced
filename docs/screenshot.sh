#!/usr/bin/env bash
# Takes screenshots of the real windows under Xvfb, inside a private network
# namespace (every send goes to 127.0.0.1 there): the main window in German
# and in English. Usage: docs/screenshot.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$here/../build}" && pwd)
OUT=$(mkdir -p "${2:-$BUILD/screenshots}" && cd "${2:-$BUILD/screenshots}" && pwd)
if [ "${ROUZEL_SHOT_INSIDE:-}" != 1 ]; then
    exec unshare --net --mount --propagation private -- \
        env ROUZEL_SHOT_INSIDE=1 bash "$0" "$BUILD" "$OUT"
fi
ip link set lo up
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

Xvfb :42 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
export DISPLAY=:42
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

shoot() {  # shoot LANGUAGE
    local dir=$work/$1
    mkdir -p "$dir"
    cp "$BUILD/rouzel" "$BUILD"/librouzel_core.so* "$BUILD"/librouzel_gui.so* "$dir/"
    [ -d "$BUILD/locale" ] && cp -r "$BUILD/locale" "$dir/"
    printf '[settings]\nlanguage=%s\nhost=127.0.0.1\nport=40009\n' "$1" >"$dir/settings.ini"
    cat >"$dir/Favourites.ini" <<'INI'
[Office]
MAC=00:1A:2B:3C:4D:5E
SendOnStart=0
SendOnSchedule=1
Schedule=07:30:00
[Büro Server]
MAC=A4:BB:6D:10:20:30
SendOnStart=1
SendOnSchedule=0
Schedule=00:00:00
[media-center]
MAC=B8:27:EB:12:34:56
SendOnStart=0
SendOnSchedule=0
Schedule=00:00:00
INI
    LANG=${1}_DE.UTF-8 "$dir/rouzel" -mac 00:11:22:33:44:55 &
    local pid=$!
    local id=
    for _ in $(seq 100); do
        id=$(xwininfo -root -tree 2>/dev/null | awk '/"Rouzel v2"|"Rouzel v2 /{print $1; exit}')
        [ -n "$id" ] && break
        sleep 0.1
    done
    sleep 1
    if [ -n "$id" ]; then
        import -window "$id" "$OUT/main-$1.png"
    else
        import -window root "$OUT/main-$1.png"
    fi
    kill "$pid"
    wait "$pid" 2>/dev/null || true
}

shoot de
shoot en
echo "Screenshots in $OUT"
