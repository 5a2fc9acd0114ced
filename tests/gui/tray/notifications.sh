#!/usr/bin/env bash
# Notifications from the running windowed program: on a private session bus
# with a recording notification service, a scheduled wake that fails (the
# bound address is not this machine's) is notified with its reason, as
# "Rouzel" with our icon and desktop entry; notify=0 turns it off; without any
# bus the program notices nothing and keeps running.
source "$(dirname "$0")/../../e2e/lib.sh"
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
require_tools dbus-daemon /usr/bin/python3

dir=$(make_program_dir notify)
cp "$BUILD"/librouzel_gui.so* "$dir/"

# A favourite scheduled now; the first tick comes 2 s after the start.
schedule_now() {
    while [ "$((10#$(date +%S)))" -ge 48 ]; do sleep 1; done
    printf '[Office]\nMAC=00:1A:2B:3C:4D:5E\nSendOnSchedule=1\nSchedule=%s:00\n' "$(date +%H:%M)" >"$dir/Favourites.ini"
}

# run_until_notified OUTFILE: starts the program, waits for the first
# notification (up to 8 s), then ends it; $alive says whether it still ran.
run_for_a_tick() {
    "$dir/rouzel" 2>"$WORK/run.err" &
    local pid=$!
    for _ in $(seq 80); do
        [ -s "$1" ] && break
        sleep 0.1
    done
    sleep 0.5
    alive=no
    kill -0 "$pid" 2>/dev/null && alive=yes
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

dbus-daemon --session --nofork --print-address=3 3>"$WORK/bus.address" 2>/dev/null &
bus=$!
for _ in $(seq 100); do [ -s "$WORK/bus.address" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/bus.address")
/usr/bin/python3 "$(dirname "$0")/fake_notifications.py" "$WORK/notified.json" >"$WORK/fake.out" &
for _ in $(seq 100); do grep -q ready "$WORK/fake.out" 2>/dev/null && break; sleep 0.05; done
check "the fake notification service runs" grep -q ready "$WORK/fake.out"

printf '[settings]\nlanguage=en\nboundIp=192.0.2.1\nhost=127.0.0.1\nport=47041\n' >"$dir/settings.ini"
schedule_now
run_for_a_tick "$WORK/notified.json"
check "a failed scheduled wake is notified" test "$(wc -l <"$WORK/notified.json")" -ge 1
first=$(head -n1 "$WORK/notified.json")
echo "$first"
field() { /usr/bin/python3 -c 'import json,sys; r=json.loads(sys.argv[1]); print(eval(sys.argv[2], {}, r))' "$first" "$1"; }
check "as Rouzel" test "$(field app_name)" = Rouzel
check "with our icon" test "$(field app_icon)" = org.rouzel.Rouzel
check "and our desktop entry" test "$(field 'hints["desktop-entry"]')" = org.rouzel.Rouzel
check "the summary names the favourite" test "$(field summary)" = "The scheduled wake of Office failed"
check "the body gives the reason" test "$(field body)" = "Could not bind socket. Address and port are already in use."
check "the log has it too" grep -q "Office: " "$WORK/run.err"
check "the program ran on" test "$alive" = yes

: >"$WORK/notified.json"
printf '[settings]\nlanguage=en\nboundIp=192.0.2.1\nhost=127.0.0.1\nport=47041\nnotify=0\n' >"$dir/settings.ini"
schedule_now
run_for_a_tick "$WORK/none.json"
check "notify=0: nothing is notified" test ! -s "$WORK/notified.json"
check "notify=0: the log still has it" grep -q "Office: " "$WORK/run.err"

kill "$bus" 2>/dev/null || true
wait "$bus" 2>/dev/null || true

# No bus at all: nothing shown, nothing fails, no bus is started.
unset DBUS_SESSION_BUS_ADDRESS
printf '[settings]\nlanguage=en\nboundIp=192.0.2.1\nhost=127.0.0.1\nport=47041\n' >"$dir/settings.ini"
schedule_now
run_for_a_tick "$WORK/never.json"
check "without a bus the program runs on" test "$alive" = yes
check "without a bus the failure is still logged" grep -q "Office: " "$WORK/run.err"
check "without a bus no D-Bus complaint" bash -c "! grep -qi 'dbus' '$WORK/run.err'"
finish
