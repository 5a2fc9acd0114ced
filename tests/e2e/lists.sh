#!/usr/bin/env bash
# -import and -export as a user runs them: each format in, the rows skipped
# and why, malformed lists adding nothing, the round trip, and
# "rouzel -scan | rouzel -import -" over a bridge with a stand-in machine.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

require_private_network

dir=$(make_program_dir lists)
favourites=$dir/Favourites.ini
printf '[Office]\nMAC=00:11:22:33:44:01\nSendOnStart=1\nSendOnSchedule=0\nSchedule=07:30:00\nPassword=01:02:03:04\n' \
    >"$favourites"

# run ARGS...: leaves $rc, $WORK/out and $WORK/err.
run() {
    set +e
    "$dir/rouzel" "$@" >"$WORK/out" 2>"$WORK/err"
    rc=$?
    set -e
}

printf '# the lab\n8:0:20:1:2:3\tsun1\n00:11:22:33:44:01 office.lan\n00:11:22:33:44:02 office\n' >"$WORK/ethers"
run -import "$WORK/ethers"
check "ethers: exit 0" test "$rc" -eq 0
check "ethers: the skipped row and the summary" test "$(cat "$WORK/out")" = \
    "line 3: office.lan (00:11:22:33:44:01) skipped: the favourite \"Office\" has this MAC address
Favourites added: 2; rows skipped: 1."
check "ethers: a taken name gets a number" grep -qx '\[office (2)\]' "$favourites"
check "ethers: the host is the address" grep -qx 'Address=sun1' "$favourites"
check "ethers: what was there stays" grep -qx 'Password=01:02:03:04' "$favourites"

printf '"IP Address";"Computer Name";"MAC Address";"Vendor"\r\n10.0.0.7;"NAS; left";00-11-22-33-44-03;x\r\n10.0.0.8;;;\r\n' \
    >"$WORK/scanner.csv"
run -import "$WORK/scanner.csv"
check "csv: exit 0 with a row without MAC" test "$rc" -eq 0
check "csv: says why" grep -qx 'line 3: 10.0.0.8 skipped: no MAC address' "$WORK/out"
check "csv: the quoted name" grep -qx '\[NAS; left\]' "$favourites"

# "MAC address" lines read as ethers unless told.
printf '00:11:22:33:44:04 10.0.0.255 7\n' >"$WORK/wol"
run -import - -format WakeOnLan <"$WORK/wol"
check "wakeonlan from standard input: exit 0" test "$rc" -eq 0
check "wakeonlan: named by the MAC" grep -qx '\[00:11:22:33:44:04\]' "$favourites"
check "wakeonlan: the port" grep -qx 'Port=7' "$favourites"

# Malformed lists add nothing and name the line.
cp "$favourites" "$WORK/before"
printf 'Name,MAC\nok,00:11:22:33:44:05\n"open,00:11:22:33:44:06\n' >"$WORK/open.csv"
printf 'Name,MAC\nok,00:11:22:33:44:05\nbad,00:11:22:33:44:0G\n' >"$WORK/bad.csv"
head -c 4096 /dev/urandom >"$WORK/binary"
truncate -s 100M "$WORK/large.csv"
for list in open.csv bad.csv binary large.csv missing; do
    run -import "$WORK/$list"
    check "$list: exit 1" test "$rc" -eq 1
    check "$list: nothing added" cmp -s "$favourites" "$WORK/before"
    check "$list: nothing on standard output" test ! -s "$WORK/out"
done
run -import "$WORK/open.csv"
check "open quote: names the line" test "$(head -1 "$WORK/err")" = \
    "rouzel: $WORK/open.csv: line 3: a quoted field is not closed."
run -import "$WORK/bad.csv"
check "bad MAC: names the line" test "$(head -1 "$WORK/err")" = \
    "rouzel: $WORK/bad.csv: line 3: \"00:11:22:33:44:0G\" is not a MAC address."
check "bad MAC: says nothing was imported" test "$(tail -1 "$WORK/err")" = "rouzel: Nothing was imported."
run -import "$WORK/large.csv"
check "large: says so" test "$(head -1 "$WORK/err")" = \
    "rouzel: Unable to read $WORK/large.csv: it is larger than 16 MiB."
run -import "$WORK/ethers" -format xml
check "unknown format: exit 1" test "$rc" -eq 1
check "unknown format: message" test "$(head -1 "$WORK/err")" = \
    "rouzel: -format needs ethers, wakeonlan, csv, json or scan"

# Export: passwords only when asked; the CSV and JSON give the favourites back.
run -export csv
check "export csv: exit 0" test "$rc" -eq 0
check "export csv: the header" test "$(head -1 "$WORK/out")" = \
    "Name,MAC,Address,Host,Port,Groups,Repeat,SendOnStart,SendOnSchedule,Schedule,Relay,Shutdown,ShutdownCommand"
check "export csv: no password" bash -c "! grep -q 01:02:03:04 '$WORK/out'"
run -export json -fav office -with-passwords
check "export json -fav: exit 0" test "$rc" -eq 0
check "export json -fav: the password" grep -q '"Password": "01:02:03:04"' "$WORK/out"
check "export json -fav: the one favourite" test "$(grep -c '"MAC"' "$WORK/out")" -eq 1
run -export ethers -fav nobody
check "export -fav without a match: exit 1" test "$rc" -eq 1
run -export ethers
check "export ethers" grep -qx '08:00:20:01:02:03 sun1' "$WORK/out"
for format in csv json; do
    copy=$(make_program_dir "copy-$format")
    "$dir/rouzel" -export "$format" -with-passwords >"$WORK/export.$format"
    "$copy/rouzel" -import "$WORK/export.$format" >/dev/null
    "$copy/rouzel" -export "$format" -with-passwords >"$WORK/again.$format"
    check "$format: export, import, export gives the same" cmp -s "$WORK/export.$format" "$WORK/again.$format"
    check "$format: the same favourites file" cmp -s "$favourites" "$copy/Favourites.ini"
done

# rouzel -scan | rouzel -import -, over a bridge with one stand-in machine.
make_bridge "" rzlb0 10.83.0.1/24
ns=rouzel-lists-$$
make_netns "$ns"
link_veth "" rzl1a "" "$ns" rzl1b 10.83.0.9/24 02:00:00:00:03:09
ip link set rzl1a master rzlb0
for _ in $(seq 50); do ip -o addr show | grep -q tentative || break; sleep 0.1; done
scanned=$(make_program_dir scanned)
set +e
"$scanned/rouzel" -scan | "$scanned/rouzel" -import - >"$WORK/out" 2>"$WORK/err"
rc=$?
set -e
check "scan | import: exit 0" test "$rc" -eq 0
check "scan | import: the machine is a favourite" \
    grep -qx 'MAC=02:00:00:00:03:09' "$scanned/Favourites.ini"
check "scan | import: with its address" grep -qx 'Address=10.83.0.9' "$scanned/Favourites.ini"
set +e
"$scanned/rouzel" -scan | "$scanned/rouzel" -import - >"$WORK/out" 2>"$WORK/err"
rc=$?
set -e
check "scan | import again: exit 0" test "$rc" -eq 0
check "scan | import again: skipped as a favourite already" grep -q \
    '(02:00:00:00:03:09) skipped: the favourite ".*" has this MAC address' "$WORK/out"
finish
