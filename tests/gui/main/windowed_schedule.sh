#!/usr/bin/env bash
# The schedule in the running windowed program, on the offscreen platform: a
# favourite scheduled at the minute in progress is woken by the first tick,
# once; one scheduled at another minute and one not marked are not.
source "$(dirname "$0")/../../e2e/lib.sh"
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY

dir=$(make_program_dir schedule)
cp "$BUILD"/librouzel_gui.so* "$dir/"
port=47023
printf '[settings]\nlanguage=en\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"

# The minute must not end before the first tick has checked it.
while [ "$((10#$(date +%S)))" -ge 50 ]; do sleep 1; done
now=$(date +%H:%M)
hour=$((10#${now%:*}))
other=$(printf '%02d:%s' $(((hour + 12) % 24)) "${now#*:}")
cat >"$dir/Favourites.ini" <<INI
[Now]
MAC=00:00:00:00:00:0A
SendOnStart=0
SendOnSchedule=1
Schedule=$now:00
[Other minute]
MAC=00:00:00:00:00:0B
SendOnStart=0
SendOnSchedule=1
Schedule=$other:00
[Not scheduled]
MAC=00:00:00:00:00:0C
SendOnStart=0
SendOnSchedule=0
Schedule=$now:00
INI

# The receiver waits longer than lib.sh's: the first tick comes 2 s after the start.
"$RECEIVER" 127.0.0.1 "$port" 3 10000 >"$WORK/schedule.out" &
receiver=$!
for _ in $(seq 100); do grep -q ready "$WORK/schedule.out" 2>/dev/null && break; sleep 0.02; done

"$dir/rouzel" 2>/dev/null &
pid=$!
arrived=
for _ in $(seq 80); do # up to 8 s: the tick after 2 s, with room for a busy machine
    if grep -vq ready "$WORK/schedule.out"; then arrived=yes; break; fi
    sleep 0.1
done
# Two more ticks, for a second send that must not come.
sleep 4.5
check "the window is still open" kill -0 "$pid"
kill "$pid" "$receiver" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
wait "$receiver" 2>/dev/null || true

check "the favourite scheduled now arrives after the first tick" test -n "$arrived"
check "it alone is sent, once" test "$(grep -v ready "$WORK/schedule.out")" = "$(packet_hex 00:00:00:00:00:0A)"
finish
