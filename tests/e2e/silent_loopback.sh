#!/usr/bin/env bash
# The silent start as a user runs it, against a receiver on 127.0.0.1.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

dir=$(make_program_dir ok)
printf '[settings]\nhost=127.0.0.1\nport=47009\n' >"$dir/settings.ini"
start_receiver 127.0.0.1 47009 2 "$WORK/ok.out"
set +e
"$dir/rouzel" -silent -mac 00:11:22:33:44:55 >"$WORK/ok.stdout" 2>"$WORK/ok.stderr"; rc=$?
set -e
wait "$RECEIVER_PID" || true
check "silent -mac exits 0" test "$rc" -eq 0
check "silent -mac prints nothing" test ! -s "$WORK/ok.stdout" -a ! -s "$WORK/ok.stderr"
check "exactly one datagram with the packet" test "$(grep -v ready "$WORK/ok.out")" = "$(packet_hex 00:11:22:33:44:55)"
check "no files written" test "$(ls "$dir" | sort | tr '\n' ' ')" = "$(ls "$dir" | grep -v -e '\.ini' | sort | tr '\n' ' ')settings.ini "

set +e
"$dir/rouzel" -silent -mac 00-11-22-33-44-55 >/dev/null 2>"$WORK/bad.stderr"; rc=$?
set -e
check "malformed address exits 1" test "$rc" -eq 1
check "malformed address message with full stop" \
    test "$(cat "$WORK/bad.stderr")" = "rouzel: MAC address string must be 12 characters long after cleaning."

printf '[settings]\nhost=127.0.0.1\nport=47009\nboundIp=192.0.2.1\n' >"$dir/settings.ini"
set +e
"$dir/rouzel" -silent -mac 00:11:22:33:44:55 >/dev/null 2>"$WORK/bind.stderr"; rc=$?
set -e
check "bind failure exits 1" test "$rc" -eq 1
# No language stored: the default, English, from the en catalog.
check "bind failure message" test "$(cat "$WORK/bind.stderr")" = \
    "rouzel: Could not bind socket. Address and port are already in use."

printf '[settings]\nhost=no-such-host.invalid\n' >"$dir/settings.ini"
set +e
"$dir/rouzel" -silent -mac 00:11:22:33:44:55 >/dev/null 2>"$WORK/dns.stderr"; rc=$?
set -e
check "unresolvable host exits 1" test "$rc" -eq 1
check "unresolvable host socket error form" grep -q '^rouzel: Socket Error # ' "$WORK/dns.stderr"

# The silent path must never load the GUI libraries, not even through a dependency.
printf '[settings]\nhost=127.0.0.1\nport=47009\n' >"$dir/settings.ini"
LD_DEBUG=files "$dir/rouzel" -silent -mac 00:11:22:33:44:55 2>"$WORK/libs.log" || true
check "silent start loads QtCore" grep -q 'libQt6Core' "$WORK/libs.log"
check "silent start loads no GUI library" bash -c "! grep -E 'libQt6(Gui|Widgets)|librouzel_gui' '$WORK/libs.log'"
finish
