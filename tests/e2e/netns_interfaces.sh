#!/usr/bin/env bash
# Wakes on a machine with two networks. The sender runs in a namespace made
# here with two veth networks, the default route on the first, and a far
# namespace with a listener on each network. Nothing here can leave the machine.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

require_private_network

snd=rouzel-snd-$$ far1=rouzel-fara-$$ far2=rouzel-farb-$$
make_netns "$snd" "$far1" "$far2"
for n in "$snd" "$far1" "$far2"; do
    # Link-local addresses usable at once, for the IPv6 multicast case.
    ip netns exec "$n" sysctl -qw net.ipv6.conf.default.accept_dad=0 net.ipv6.conf.all.accept_dad=0
done
# The first with a broadcast address set, the second without: its netmask gives it.
link_veth "$snd" neta "10.78.1.1/24 brd +" "$far1" neta 10.78.1.2/24
link_veth "$snd" netb 10.78.2.1/24 "$far2" netb 10.78.2.2/24
ip -n "$snd" route add default dev neta

dir=$(make_program_dir interfaces)
mac=00:1A:2B:3C:4D:5E

# wake NAME PORT ARGS...: runs rouzel in the sender namespace while a listener
# on each far network waits on PORT (IPv4, or IPv6 when LISTEN6 is set);
# leaves $rc, $WORK/NAME.a, $WORK/NAME.b (hex lines) and $WORK/NAME.stderr.
wake() {
    local name=$1 port=$2; shift 2
    local address=0.0.0.0; [ -n "${LISTEN6:-}" ] && address=::
    start_receiver "$address" "$port" 1 "$WORK/$name.a.out" "$far1"; local a=$RECEIVER_PID
    start_receiver "$address" "$port" 1 "$WORK/$name.b.out" "$far2"; local b=$RECEIVER_PID
    set +e
    ip netns exec "$snd" "$dir/rouzel" -silent "$@" >"$WORK/$name.stdout" 2>"$WORK/$name.stderr"; rc=$?
    set -e
    wait "$a" "$b" || true
    grep -v ready "$WORK/$name.a.out" >"$WORK/$name.a" || true
    grep -v ready "$WORK/$name.b.out" >"$WORK/$name.b" || true
}

wake default 9 -mac "$mac"
check "default: exit 0" test "$rc" -eq 0
check "default: the network of the default route got it" test "$(cat "$WORK/default.a")" = "$(packet_hex "$mac")"
check "default: the other network got nothing" test ! -s "$WORK/default.b"

printf '[settings]\nallInterfaces=1\n' >"$dir/settings.ini"
wake all 9 -mac "$mac"
check "every interface: exit 0" test "$rc" -eq 0
check "every interface: first network got it" test "$(cat "$WORK/all.a")" = "$(packet_hex "$mac")"
check "every interface: second network got it" test "$(cat "$WORK/all.b")" = "$(packet_hex "$mac")"
check "every interface: nothing on stderr" test ! -s "$WORK/all.stderr"

printf '[settings]\nallInterfaces=1\nboundIp=10.78.1.1\n' >"$dir/settings.ini"
wake bound 9 -mac "$mac"
check "a bound address wins: exit 0" test "$rc" -eq 0
check "a bound address wins: first network got it" test "$(cat "$WORK/bound.a")" = "$(packet_hex "$mac")"
check "a bound address wins: second network got nothing" test ! -s "$WORK/bound.b"

# One interface refuses: datagrams from 10.78.2.1 are prohibited by a policy
# rule that comes before the local table.
ip -n "$snd" rule add pref 100 table local
ip -n "$snd" rule del pref 0
ip -n "$snd" rule add pref 10 from 10.78.2.1 prohibit
printf '[settings]\nallInterfaces=1\n' >"$dir/settings.ini"
wake refused 9 -mac "$mac"
check "one interface fails: exit 1" test "$rc" -eq 1
check "one interface fails: the other still got it" test "$(cat "$WORK/refused.a")" = "$(packet_hex "$mac")"
check "one interface fails: named on stderr" grep -q '^rouzel: netb: ' "$WORK/refused.stderr"
check "one interface fails: only that one named" test "$(grep -c . "$WORK/refused.stderr")" -eq 1
ip -n "$snd" rule del pref 10

# A favourite with its own destination: the second network's broadcast and a
# port of its own, and a SecureOn password after the packet.
rm "$dir/settings.ini"
printf '[Far]\nMAC=%s\nSendOnStart=0\nSendOnSchedule=0\nSchedule=00:00:00\nHost=10.78.2.255\nPort=4000\nPassword=01:02:03:04\n' \
    "$mac" >"$dir/Favourites.ini"
wake own 4000 -fav Far
check "own destination: exit 0" test "$rc" -eq 0
check "own destination: second network got it with the password" \
    test "$(cat "$WORK/own.b")" = "$(packet_hex "$mac" | tr -d '\n')01020304"
check "own destination: first network got nothing" test ! -s "$WORK/own.a"
rm "$dir/Favourites.ini"

# IPv6: the all-nodes group on the first network's link.
printf '[settings]\nhost=ff02::1%%neta\n' >"$dir/settings.ini"
LISTEN6=1 wake six 9 -mac "$mac"
check "IPv6 multicast: exit 0" test "$rc" -eq 0
check "IPv6 multicast: the first link got it" test "$(cat "$WORK/six.a")" = "$(packet_hex "$mac")"
check "IPv6 multicast: the other link got nothing" test ! -s "$WORK/six.b"
finish
