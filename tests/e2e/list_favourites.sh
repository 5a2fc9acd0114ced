#!/usr/bin/env bash
# The list for scripts: -list prints the favourites by tabs, -json the same as
# JSON, -state probes each with an address once (one stand-in machine up in
# a namespace of its own, one address where nothing answers); a broken file
# is told on standard error.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
require_private_network
require_tools /usr/bin/python3

machine=rouzel-list-$$
make_netns "$machine"
link_veth "" rzl0 10.79.2.1/24 "$machine" rzl1 10.79.2.5/24 02:00:00:00:00:05

dir=$(make_program_dir list)
printf '[settings]\nlanguage=en\n' >"$dir/settings.ini"
printf '[Office]\nMAC=02:00:00:00:00:05\nAddress=10.79.2.5\n[Printer]\nMAC=02:00:00:00:00:06\n' >"$dir/Favourites.ini"
printf '[Gone]\nMAC=02:00:00:00:00:07\nAddress=10.79.2.77\n[Tab\tName]\nMAC=02:00:00:00:00:08\n' >>"$dir/Favourites.ini"

"$dir/rouzel" -list >"$WORK/plain.out" 2>"$WORK/plain.err" && rc=0 || rc=$?
check "-list: exit 0" test "$rc" -eq 0
check "-list: in the list's order, one line a favourite, four fields, no state" \
    test "$(cat "$WORK/plain.out")" = "$(printf 'Gone\t02:00:00:00:00:07\t10.79.2.77\t\nOffice\t02:00:00:00:00:05\t10.79.2.5\t\nPrinter\t02:00:00:00:00:06\t\t\nTab Name\t02:00:00:00:00:08\t\t')"
check "-list: nothing on standard error" test ! -s "$WORK/plain.err"

"$dir/rouzel" -list -state >"$WORK/state.out" 2>"$WORK/state.err" && rc=0 || rc=$?
check "-list -state: exit 0" test "$rc" -eq 0
check "-list -state: up, none, down" test "$(cut -f1,4 "$WORK/state.out")" = "$(printf \
    'Gone\tdown\nOffice\tup\nPrinter\t\nTab Name\t')"

"$dir/rouzel" --LIST --json >"$WORK/json.out" 2>&1 && rc=0 || rc=$?
check "-json: exit 0" test "$rc" -eq 0
check "-json: the same as JSON" test "$(/usr/bin/python3 -c 'import json,sys
print(";".join("|".join([f["name"], f["mac"], f["address"], f["state"]]) for f in json.load(open(sys.argv[1]))))' \
    "$WORK/json.out")" = "Gone|02:00:00:00:00:07|10.79.2.77|;Office|02:00:00:00:00:05|10.79.2.5|;Printer|02:00:00:00:00:06||;Tab	Name|02:00:00:00:00:08||"

"$dir/rouzel" -list -fav Office >"$WORK/both.out" 2>"$WORK/both.err" && rc=0 || rc=$?
check "-list with -fav: refused" test "$rc" -eq 1 -a "$(head -n1 "$WORK/both.err")" = "rouzel: -list and -fav cannot be combined"

printf '[Broken]\nMAC=zz\n' >"$dir/Favourites.ini"
"$dir/rouzel" -list >"$WORK/broken.out" 2>"$WORK/broken.err" && rc=0 || rc=$?
check "a broken file: exit 1" test "$rc" -eq 1
check "a broken file: told on standard error" grep -q '^rouzel: ' "$WORK/broken.err"
rm "$dir/Favourites.ini"
check "no file: an empty list" test -z "$("$dir/rouzel" -list)"
finish
