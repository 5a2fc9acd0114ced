#!/usr/bin/env bash
# -group and repeated packets (-repeat, -interval, the settings' and a
# favourite's count), against a receiver on 127.0.0.1.
source "$(dirname "$0")/lib.sh"
require_private_network
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

dir=$(make_program_dir groups)
port=47031
settings() { printf '[settings]\nhost=127.0.0.1\nport=%s\n%s' "$port" "${1:-}" >"$dir/settings.ini"; }
settings
run_silent() { run_with_receiver "$1" "$2" -silent "${@:3}"; }

cat >"$dir/Favourites.ini" <<'EOF2'
[Alpha]
MAC=00:00:00:00:00:01
Groups=lab
[Beta]
MAC=00:00:00:00:00:02
Groups=Office,LAB
[Gamma]
MAC=00:00:00:00:00:03
Groups=office
[Delta]
MAC=00:00:00:00:00:04
[Epsilon]
MAC=00:00:00:00:00:05
Groups=Lab
Repeat=3
EOF2

run_silent lab 5 -group lab
check "-silent -group exits 0" test "$rc" -eq 0
check "-group prints nothing" test ! -s "$WORK/lab.stderr" -a ! -s "$WORK/lab.stdout"
check "-group wakes its members in name order, a favourite's own count kept" test "$(cat "$WORK/lab.packets")" = \
    "$(packet_hex 00:00:00:00:00:01; packet_hex 00:00:00:00:00:02; for _ in 1 2 3; do packet_hex 00:00:00:00:00:05; done)"

run_silent office 2 -GROUP OFFICE
check "-group ignores the case" test "$(cat "$WORK/office.packets")" = \
    "$(packet_hex 00:00:00:00:00:02; packet_hex 00:00:00:00:00:03)"

RECEIVER_MS=500 run_silent attic 1 -group attic
check "an unknown group exits 1" test "$rc" -eq 1
check "an unknown group says so" test "$(cat "$WORK/attic.stderr")" = \
    "rouzel: No favourite is in the group \"attic\" in $dir/Favourites.ini."
check "an unknown group sends nothing" test ! -s "$WORK/attic.packets"

# -wait waits for the group's members as for -fav's favourites.
run_silent wait 5 -group lab -wait 5
check "-group -wait exits 0" test "$rc" -eq 0
check "-group -wait looks at each member" test "$(cat "$WORK/wait.stderr")" = "rouzel: Alpha has no address: not waiting for it
rouzel: Beta has no address: not waiting for it
rouzel: Epsilon has no address: not waiting for it"

# -repeat and -interval: every packet the same bytes, none lost at the exit.
start=$(date +%s%N)
run_silent repeat 5 -mac 00:11:22:33:44:55 -repeat 5 -interval 150
elapsed=$((($(date +%s%N) - start) / 1000000))
check "-repeat exits 0" test "$rc" -eq 0
check "-repeat prints nothing" test ! -s "$WORK/repeat.stderr"
check "-repeat 5 sends five packets" test "$(cat "$WORK/repeat.packets")" = \
    "$(for _ in 1 2 3 4 5; do packet_hex 00:11:22:33:44:55; done)"
check "-interval parts them (600 ms for four gaps, took $elapsed)" test "$elapsed" -ge 600

# The settings' count and interval; a favourite's own count wins.
settings $'repeat=2\nrepeatInterval=0\n'
run_silent settings 7 -group lab
check "the batch first, then the later packets" test "$(head -3 "$WORK/settings.packets")" = \
    "$(for m in 01 02 05; do packet_hex 00:00:00:00:00:$m; done)"
check "the settings' repeat, a favourite's own count kept" test "$(sort "$WORK/settings.packets")" = \
    "$(for m in 01 01 02 02 05 05 05; do packet_hex 00:00:00:00:00:$m; done | sort)"
run_silent override 2 -fav Delta -repeat 1
check "-repeat 1 over the settings" test "$(cat "$WORK/override.packets")" = "$(packet_hex 00:00:00:00:00:04)"
settings

RECEIVER_MS=500 run_silent bad 1 -mac 00:11:22:33:44:55 -repeat 11
check "-repeat 11 is refused" test "$rc" -eq 1
check "-repeat 11 says why" test "$(cat "$WORK/bad.stderr")" = "rouzel: -repeat needs a number of packets from 1 to 10"
check "a refused command line sends nothing" test ! -s "$WORK/bad.packets"
finish
