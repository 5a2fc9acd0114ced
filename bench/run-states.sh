#!/usr/bin/env bash
# The machines' states at scale: 300 favourites with addresses on a bridge
# in a private network namespace, a third up (answer ping), a third answering
# ARP only (each in a namespace of its own kind, no ping, no route back), a
# third silent (nobody there). Runs probe_states over them for SECONDS
# (default 60) and prints the time until every state is known, the refresh
# and the packets per second. Sends only inside the namespaces it makes.
#   bench/run-states.sh [BUILD-DIR] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build}")
seconds=${2:-60}
if [ "${ROUZEL_STATES_INSIDE:-}" != 1 ]; then
    exec unshare --net --mount --propagation private -- env ROUZEL_STATES_INSIDE=1 bash "$0" "$BUILD" "$seconds"
fi
[ -x "$BUILD/bench/probe_states" ] || { echo "run-states: build probe_states first" >&2; exit 1; }
ip link set lo up
# The interfaces' counters of this namespace.
mount -t sysfs sysfs /sys
# As on a desktop: unprivileged ICMP echo sockets for everyone.
sysctl -qw net.ipv4.ping_group_range="0 2147483647"
up=rzs-up-$$
arp=rzs-arp-$$
work=$(mktemp -d)
trap 'ip netns del "$up" 2>/dev/null; ip netns del "$arp" 2>/dev/null; rm -rf "$work"' EXIT
ip netns add "$up"
ip netns add "$arp"
ip link add rzs type bridge
ip addr add 10.80.3.254/22 dev rzs
ip link set rzs up
for kind in up arp; do
    ns=rzs-$kind-$$
    ip link add "rzs$kind" type veth peer name eth0 netns "$ns"
    ip link set "rzs$kind" master rzs up
    ip -n "$ns" link set lo up
    ip -n "$ns" link set eth0 up
done
ip -n "$up" link set eth0 address 02:00:00:00:10:01
ip -n "$arp" link set eth0 address 02:00:00:00:20:01
ip netns exec "$arp" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
: >"$work/addresses-up"
: >"$work/addresses-arp"
for i in $(seq 1 100); do
    echo "address add 10.80.0.$i/22 dev eth0" >>"$work/addresses-up"
    # /32 without routes: ARP is answered, nothing else goes back.
    echo "address add 10.80.1.$i/32 dev eth0" >>"$work/addresses-arp"
done
ip -n "$up" -batch "$work/addresses-up"
ip -n "$arp" -batch "$work/addresses-arp"
for i in $(seq 1 100); do
    printf 'up%s 10.80.0.%s 02:00:00:00:10:01 up\n' "$i" "$i"
    printf 'arp%s 10.80.1.%s 02:00:00:00:20:01 arp\n' "$i" "$i"
    printf 'silent%s 10.80.2.%s 02:00:00:00:30:%02x silent\n' "$i" "$i" "$i"
done >"$work/list"
echo "== 300 favourites for ${seconds} s (goal: all known within 10 s, each refreshed at least every 10 s, at most 50 packets/s)"
"$BUILD/bench/probe_states" "$work/list" rzs "$seconds"
