#!/usr/bin/env bash
# The default destination, 255.255.255.255:9, exercised only inside the private
# namespace this suite runs in: a veth pair leads to a second namespace with a
# listener. Nothing here can leave the machine.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

require_private_network

far=rouzel-far-$$
make_netns "$far"
link_veth "" rzl0 10.77.0.1/24 "$far" rzl1 10.77.0.2/24
ip route add default dev rzl0

dir=$(make_program_dir defaults)
start_receiver 0.0.0.0 9 1 "$WORK/defaults.out" "$far"
set +e
"$dir/rouzel" -silent -mac 00:1A:2B:3C:4D:5E 2>"$WORK/defaults.stderr"; rc=$?
set -e
wait "$RECEIVER_PID" || true
check "defaults: exit 0" test "$rc" -eq 0
check "defaults: the far side got the packet on port 9" \
    test "$(grep -v ready "$WORK/defaults.out")" = "$(packet_hex 00:1A:2B:3C:4D:5E)"
check "defaults: no settings.ini created" test ! -e "$dir/settings.ini"

printf '[settings]\nboundIp=10.77.0.1\n' >"$dir/settings.ini"
start_receiver 0.0.0.0 9 1 "$WORK/bound.out" "$far"
set +e
"$dir/rouzel" -silent -mac 00:1A:2B:3C:4D:5F 2>"$WORK/bound.stderr"; rc=$?
set -e
wait "$RECEIVER_PID" || true
check "bound address of this namespace: exit 0" test "$rc" -eq 0
check "bound address of this namespace: delivered" \
    test "$(grep -v ready "$WORK/bound.out")" = "$(packet_hex 00:1A:2B:3C:4D:5F)"

printf '[settings]\nboundIp=10.77.0.99\n' >"$dir/settings.ini"
set +e
"$dir/rouzel" -silent -mac 00:1A:2B:3C:4D:5E 2>"$WORK/foreign.stderr"; rc=$?
set -e
check "foreign bound address: exit 1" test "$rc" -eq 1
check "foreign bound address: bind message" test "$(cat "$WORK/foreign.stderr")" = \
    "rouzel: Could not bind socket. Address and port are already in use."
finish
