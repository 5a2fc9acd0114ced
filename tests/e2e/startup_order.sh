#!/usr/bin/env bash
# The order of the start-up sends as the built program does them: the
# favourites marked to send on start (name order), then -mac, then -fav.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

dir=$(make_program_dir order)
printf '[settings]\nhost=127.0.0.1\nport=47011\n' >"$dir/settings.ini"
cat >"$dir/Favourites.ini" <<'INI'
[zulu]
MAC=00:00:00:00:00:03
SendOnStart=1
[Alpha]
MAC=00:00:00:00:00:01
SendOnStart=1
[mike]
MAC=00:00:00:00:00:02
SendOnStart=0
INI

received() { grep -v ready "$1" | cut -c13-24 | tr '\n' ' '; }

start_receiver 127.0.0.1 47011 10 "$WORK/all.out"
"$dir/rouzel" -silent -mac 0a:0b:0c:0d:0e:0f -fav '*' 2>"$WORK/all.err" && rc=0 || rc=$?
wait "$RECEIVER_PID" || true
check "-mac with -fav: exit 1" test "$rc" -eq 1
check "-mac with -fav: the builder's message" \
    test "$(cat "$WORK/all.err")" = "MAC address string must be 17 characters long."
check "-mac with -fav: only the start-up sends went out" test "$(received "$WORK/all.out")" = "000000000001 000000000003 "

# -fav before -mac on the command line: the value follows the last switch.
start_receiver 127.0.0.1 47011 10 "$WORK/fav.out"
"$dir/rouzel" -fav '*' -silent 2>"$WORK/fav.err" && rc=0 || rc=$?
wait "$RECEIVER_PID" || true
check "-fav *: exit 0" test "$rc" -eq 0
check "-fav *: start-up sends, then every favourite in name order (sent twice when marked)" \
    test "$(received "$WORK/fav.out")" = "000000000001 000000000003 000000000001 000000000002 000000000003 "

start_receiver 127.0.0.1 47011 10 "$WORK/mac.out"
"$dir/rouzel" -MAC 0a:0b:0c:0d:0e:0f -SILENT 2>"$WORK/mac.err" && rc=0 || rc=$?
wait "$RECEIVER_PID" || true
check "-mac: exit 0" test "$rc" -eq 0
check "-mac: start-up sends first, then the address" \
    test "$(received "$WORK/mac.out")" = "000000000001 000000000003 0A0B0C0D0E0F "
check "nothing written at the end" test ! -e "$dir/Favourites.ini.bak"
finish
