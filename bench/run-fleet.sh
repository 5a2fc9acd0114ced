#!/usr/bin/env bash
# Many relays against one: `rouzel -fav '*' -wait 60` through RELAYS real
# sshd relays (20) with MACHINES stand-in machines each (10), against one
# relay with MACHINES machines, in the same run; every relay, machine and
# link in namespaces the test script makes (tests/e2e/relay_fleet.sh).
# Prints each run's time, logins and packets on A's links, and the ratio.
# Goal: at most 1.5x the one relay's time, one login per relay, every
# machine that woke reported up.
#   bench/run-fleet.sh [BUILD-DIR] [RELAYS] [MACHINES]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build}")
relays=${2:-20}
machines=${3:-10}
if [ "${ROUZEL_FLEET_INSIDE:-}" != 1 ]; then
    exec unshare --net --mount --propagation private -- env ROUZEL_FLEET_INSIDE=1 bash "$0" "$BUILD" "$relays" "$machines"
fi
ip link set lo up
fleet() {  # fleet RELAYS: the script's "fleet:" line; all it says on standard error
    local line
    FLEET_RELAYS=$1 FLEET_MACHINES=$machines FLEET_FAULTS=0 FLEET_WAIT=60 BUILD=$BUILD \
        bash tests/e2e/relay_fleet.sh | while IFS= read -r line; do
        echo "$line" >&2
        [[ $line != fleet:* ]] || echo "$line"
    done || true
}
one=$(fleet 1)
many=$(fleet "$relays")
seconds() { sed -E 's/.*machines: ([0-9.]+) s.*/\1/' <<<"$1"; }
echo "$one"
echo "$many"
echo "ratio: $(echo "scale=2; $(seconds "$many") / $(seconds "$one")" | bc) (goal: at most 1.5)"
