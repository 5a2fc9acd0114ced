#!/usr/bin/env bash
# -scan over a bridge with stand-in machines, each in a namespace of its own
# with a known MAC and address (one drops ICMP echo). Every one is listed,
# nothing else, the packets on the wire stay within the rate, and a network
# larger than /22 is cut.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

require_private_network

machines=(1 2 3 4)
make_bridge "" rzbr0 10.80.0.1/24
expected=$WORK/expected
: >"$expected"
for n in "${machines[@]}"; do
    ns=rouzel-scan$n-$$
    address=10.80.0.$((n * 37))
    mac=02:00:00:00:01:0$n
    make_netns "$ns"
    link_veth "" "rzs${n}a" "" "$ns" "rzs${n}b" "$address/24" "$mac"
    ip link set "rzs${n}a" master rzbr0
    [ "$n" -eq 2 ] && ip netns exec "$ns" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
    name=$([ "$n" -ne 3 ] && echo "machine-$n.lan" || true)
    [ -n "$name" ] && echo "$address $name" >>"$WORK/hosts"
    printf '%s\t%s\t%s\n' "$address" "$mac" "$name" >>"$expected"
done
sort -t . -k 4,4n "$expected" -o "$expected"
for _ in $(seq 50); do ip -o addr show | grep -q tentative || break; sleep 0.1; done

dir=$(make_program_dir scan)
# /proc/net follows the network namespace (/sys here is the host's).
tx() { awk -F'[: ]+' '$2 == "rzbr0" { print $12 }' /proc/net/dev; }
# Packets on the wire, sampled every second while the scan runs.
(prev=$(tx); while sleep 1; do now=$(tx); echo $((now - prev)); prev=$now; done) >"$WORK/rate" &
sampler=$!
before=$(tx)
start=$(date +%s.%N)
set +e
# Names come from a hosts file seen by this run alone.
unshare --mount --propagation private -- bash -c 'mount --bind "$0" /etc/hosts && exec "$1" -scan' \
    "$WORK/hosts" "$dir/rouzel" >"$WORK/scan.stdout" 2>"$WORK/scan.stderr"
rc=$?
set -e
end=$(date +%s.%N)
after=$(tx)
kill "$sampler"
echo "scan of a /24: $(echo "$end - $start" | bc) s, $((after - before)) packets on the wire," \
    "at most $(sort -n "$WORK/rate" | tail -1) in one second"
check "scan: exit 0" test "$rc" -eq 0
check "scan: nothing on standard error" test ! -s "$WORK/scan.stderr"
check "scan: every machine with its MAC and name, sorted, nothing else" diff "$expected" "$WORK/scan.stdout"
check "scan: at most 400 packets in any second" test "$(sort -n "$WORK/rate" | tail -1)" -le 400
check "scan: one datagram per address at most, plus address resolution" \
    test $((after - before)) -le $((253 + 3 * 253))

# A larger network: only the /22 around our address, and it says so.
link_veth "" rzd0 10.81.5.9/20 "" rzd1 ""
ip link set rzbr0 down
"$dir/rouzel" -scan >"$WORK/cut.stdout" 2>"$WORK/cut.stderr" &
scan=$!
for _ in $(seq 100); do [ -s "$WORK/cut.stderr" ] && break; sleep 0.05; done
kill "$scan" 2>/dev/null || true
wait "$scan" 2>/dev/null || true
check "cut: says so" test "$(cat "$WORK/cut.stderr")" = \
    "rouzel: rzd0: 10.81.5.9/20 is larger than /22; scanning only 10.81.4.1 to 10.81.7.254."

ip link set rzd0 down
set +e
"$dir/rouzel" -scan >"$WORK/none.stdout" 2>"$WORK/none.stderr"; rc=$?
set -e
check "no network: exit 1" test "$rc" -eq 1
check "no network: message" test "$(cat "$WORK/none.stderr")" = \
    "rouzel: No network to scan: no interface with an IPv4 address is up."
check "no network: nothing listed" test ! -s "$WORK/none.stdout"
finish
