#!/usr/bin/env bash
# The order of the start-up sends as the built program does them: the
# favourites marked to send on start (name order), then -mac, then -fav.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

dir=$(make_program_dir order)
port=47011
printf '[settings]\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"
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

# The six address bytes of each datagram, in order of arrival.
received() { cut -c13-24 "$WORK/$1.packets" | tr '\n' ' '; }

run_with_receiver all 10 -silent -mac 0a:0b:0c:0d:0e:0f -fav '*'
check "-mac with -fav: exit 1" test "$rc" -eq 1
check "-mac with -fav: says so" test "$(cat "$WORK/all.stderr")" = "rouzel: -mac and -fav cannot be combined"
check "-mac with -fav: nothing sent, not even the start-up sends" test "$(received all)" = ""

# -silent after the value: switches count wherever they stand.
run_with_receiver fav 10 -fav '*' -silent
check "-fav *: exit 0" test "$rc" -eq 0
check "-fav *: start-up sends, then every favourite in name order (sent twice when marked)" \
    test "$(received fav)" = "000000000001 000000000003 000000000001 000000000002 000000000003 "

run_with_receiver mac 10 -MAC 0a:0b:0c:0d:0e:0f -SILENT
check "-mac: exit 0" test "$rc" -eq 0
check "-mac: start-up sends first, then the address" \
    test "$(received mac)" = "000000000001 000000000003 0A0B0C0D0E0F "
check "nothing written at the end" test ! -e "$dir/Favourites.ini.bak"
finish
