#!/usr/bin/env bash
# The scan of a /24 and of a /22 with 20 stand-in machines on a bridge, each
# in a namespace of its own, inside a private network namespace: rouzel -scan
# as an unprivileged user beside arp-scan and nmap -sn as root (when
# installed), each told to use the benchmark's bridge only.
# nmap runs with -n: without a name server in the namespace its reverse
# look-ups alone take half a minute.
# Usage: run-scan.sh BUILD [RUNS] [PREFIXES]   (as root; PREFIXES "24 22")
set -euo pipefail
BUILD=$1 runs=${2:-5} prefixes=${3:-24 22}
here=$(cd "$(dirname "$0")" && pwd)
if [ "${ROUZEL_SCAN_INSIDE:-}" != 1 ]; then
    exec unshare --net --mount --propagation private -- env ROUZEL_SCAN_INSIDE=1 bash "$0" "$@"
fi
ip link set lo up
work=$(mktemp -d)
chmod 755 "$work"
machines=$(seq 1 20)
cleanup() {
    for n in $machines; do ip netns del "rzbench$n-$$" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
cp "$BUILD/rouzel" "$BUILD"/librouzel_core.so* "$work/"
chmod -R a+rX "$work"

ip link add rzbr0 type bridge
sysctl -qw net.ipv6.conf.rzbr0.disable_ipv6=1
ip link set rzbr0 up
for n in $machines; do
    ns=rzbench$n-$$
    ip netns add "$ns"
    ip link add "rzb${n}a" type veth peer name "rzb${n}b"
    ip link set "rzb${n}a" master rzbr0 up
    ip link set "rzb${n}b" netns "$ns"
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1
    ip netns exec "$ns" ip link set "rzb${n}b" address "$(printf '02:00:00:00:02:%02x' "$n")"
    ip netns exec "$ns" ip link set "rzb${n}b" up
done

# address N PREFIX: the stand-ins spread over the whole network.
readdress() {
    local prefix=$1 span=$2
    ip addr flush dev rzbr0
    ip addr add "10.80.0.1/$prefix" dev rzbr0
    for n in $machines; do
        local host=$((n * (span / 21) + 7))
        ip netns exec "rzbench$n-$$" ip addr flush dev "rzb${n}b"
        ip netns exec "rzbench$n-$$" ip addr add "10.80.$((host / 256)).$((host % 256))/$prefix" dev "rzb${n}b"
    done
}

scan() {
    local prefix=$1 span=$2
    readdress "$prefix" "$span"
    local tools=(rouzel "setpriv --reuid=65534 --regid=65534 --clear-groups $work/rouzel -scan")
    command -v arp-scan >/dev/null && tools+=(arp-scan "arp-scan -q -I rzbr0 -l")
    command -v nmap >/dev/null && tools+=("nmap -sn -n" "nmap -sn -n -e rzbr0 10.80.0.0/$prefix")
    echo "== Scan of a /$prefix with 20 machines up"
    /usr/bin/python3 "$here/scan_bench.py" rzbr0 "$runs" 20 "${tools[@]}"
}
for prefix in $prefixes; do
    scan "$prefix" $((1 << (32 - prefix)))
done
