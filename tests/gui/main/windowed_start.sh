#!/usr/bin/env bash
# The windowed program as the entry starts it, on the offscreen platform: the
# window library is loaded, the start-up sends go out, and a silent start
# whose start-up fails comes up as a window without sending again.
source "$(dirname "$0")/../../e2e/lib.sh"
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY

dir=$(make_program_dir windowed)
cp "$BUILD"/librouzel_gui.so* "$dir/"
printf '[settings]\nlanguage=en\nhost=127.0.0.1\nport=47021\n' >"$dir/settings.ini"

start_receiver 127.0.0.1 47021 1 "$WORK/mac.out"
"$dir/rouzel" -mac 00:11:22:33:44:55 2>/dev/null &
pid=$!
wait "$RECEIVER_PID" || true
sleep 0.3
check "windowed -mac sends at start" test "$(grep -v ready "$WORK/mac.out")" = "$(packet_hex 00:11:22:33:44:55)"
check "the window stays open" kill -0 "$pid"
kill "$pid"
wait "$pid" 2>/dev/null || true
check "closing writes no file" test "$(ls "$dir" | grep -c '\.ini')" -eq 1

# B passes the favourite check but not the packet builder: the silent start
# sends A, fails at B, and the window takes over without sending A again.
printf '[A]\nMAC=00:00:00:00:00:01\nSendOnStart=1\n[B]\nMAC=00-00-00-00-00-02\nSendOnStart=1\n' >"$dir/Favourites.ini"
start_receiver 127.0.0.1 47021 2 "$WORK/silent.out"
"$dir/rouzel" -silent 2>/dev/null &
pid=$!
wait "$RECEIVER_PID" || true
check "the silent start-up sent A once" test "$(grep -v ready "$WORK/silent.out")" = "$(packet_hex 00:00:00:00:00:01)"
check "a window instead of an exit" kill -0 "$pid"
kill "$pid"
wait "$pid" 2>/dev/null || true

# A faulty third section ends the silent start at the load, before any send:
# the error goes to the box (and, once, to the log), and the program stays.
printf '[A]\nMAC=00:00:00:00:00:01\nSendOnStart=1\n[B]\nMAC=00:00:00:00:00:02\nSendOnStart=1\n' >"$dir/Favourites.ini"
printf '[C]\nMAC=00:00:00:00:00:0G\nSendOnStart=1\n[D]\nMAC=00:00:00:00:00:04\nSendOnStart=1\n' >>"$dir/Favourites.ini"
start_receiver 127.0.0.1 47021 1 "$WORK/faulty.out"
"$dir/rouzel" -silent -fav '*' 2>"$WORK/faulty.err" &
pid=$!
wait "$RECEIVER_PID" || true
check "faulty file: nothing sent" test -z "$(grep -v ready "$WORK/faulty.out")"
check "faulty file: no exit" kill -0 "$pid"
check "faulty file: the box's message is logged once" \
    test "$(grep -cx 'rouzel: MAC address contains wrong characters!' "$WORK/faulty.err")" -eq 1
kill "$pid"
wait "$pid" 2>/dev/null || true

finish
