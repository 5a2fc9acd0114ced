#!/usr/bin/env bash
# Many relays at once, with real OpenSSH: FLEET_RELAYS relays (4), each the
# only way into a network of FLEET_MACHINES stand-in machines (4) that take
# their address FLEET_WAKE_S seconds (2) after their magic packet; then
# `rouzel -fav '*' -wait FLEET_WAIT` must see every one up. With FLEET_FAULTS=1
# (the default) a stalling relay (it logs in and wakes, then its probes never
# answer) comes first in the list and must hold up no other relay's machines.
# Prints a "fleet:" line with the time, the logins and the packets on A's
# links, which the benchmark reads.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

require_private_network
require_tools ssh ssh-keygen /usr/sbin/sshd ip bc setsid

RELAYS=${FLEET_RELAYS:-4} MACHINES=${FLEET_MACHINES:-4} WAKE_S=${FLEET_WAKE_S:-2}
FAULTS=${FLEET_FAULTS:-1} WAIT=${FLEET_WAIT:-$([ "${FLEET_FAULTS:-1}" = 1 ] && echo 20 || echo 60)}
T=$WORK/ssh
mkdir -p "$T/home" "$WORK/run" /run/sshd
chmod 700 "$T" "$WORK/run"
STANDINS=()
end_fleet() {
    for sock in "$WORK"/run/rouzel-ssh/*; do
        [ -S "$sock" ] && ssh -F "$T/config" -o ControlPath="$sock" -O exit r1 >/dev/null 2>&1
    done
    for pidfile in "$T"/*.pid; do [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null; done
    for pid in "${STANDINS[@]}"; do kill -- "-$pid" 2>/dev/null; done
}
at_exit end_fleet

ssh-keygen -q -t ed25519 -N '' -f "$T/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$T/id"
cp "$T/id.pub" "$T/authorized_keys"
hostkey=$(cut -d' ' -f1,2 "$T/host_key.pub")
relaydir=$(make_program_dir relaybin)
printf '[settings]\nhost=255.255.255.255\nport=9\n' >"$relaydir/settings.ini"
# The stalling relay's rouzel wakes, but its probes never answer.
mkdir -p "$WORK/stallbin"
printf '#!/bin/sh\n[ "$1" = -probe ] && exec sleep 1000\nexit 0\n' >"$WORK/stallbin/rouzel"
chmod +x "$WORK/stallbin/rouzel"
: >"$T/config"
: >"$T/known_hosts"

start_sshd() {  # start_sshd NAMESPACE NAME ADDRESS PATH
    cat >"$T/$2.conf" <<EOF
ListenAddress $3
HostKey $T/host_key
AuthorizedKeysFile $T/authorized_keys
PidFile $T/$2.pid
StrictModes no
UsePAM no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
LogLevel VERBOSE
SetEnv PATH=$4 HOME=$T/home
EOF
    ip netns exec "$1" /usr/sbin/sshd -f "$T/$2.conf" -E "$T/$2.log"
    for _ in $(seq 100); do [ -s "$T/$2.pid" ] && return 0; sleep 0.05; done
    echo "sshd $2 did not start: $(cat "$T/$2.log")"; exit 1
}
logins() { cat "$T"/r*.log 2>/dev/null | grep -c 'Accepted publickey' || true; }
packets() {
    local dev total=0
    for dev in $(ip -o link show | awk -F'[:@]' '/ fa[0-9]/ {print $2}'); do
        total=$((total + $(ip -s link show "$dev" | awk '/RX:/ {getline; rx=$2} /TX:/ {getline; tx=$2} END {print rx + tx}')))
    done
    echo "$total"
}

# Relay R: A's fa$R (10.90.R.1) to the relay (10.90.R.2); in the relay a bridge
# (10.91.R.1/24) to the machines, which all sit in one namespace, each on a
# link of its own that answers ARP only for its own address once woken.
add_relay() {  # add_relay R NAME PATH
    local r=$1 relay=fl-r$1-$$ lan=fl-l$1-$$ m mac
    make_netns "$relay" "$lan"
    link_veth "" "fa$r" "10.90.$r.1/24" "$relay" fr0 "10.90.$r.2/24"
    make_bridge "$relay" flb "10.91.$r.1/24"
    ip -n "$relay" route add default dev flb
    ip netns exec "$lan" sysctl -qw net.ipv4.conf.all.arp_ignore=1 net.ipv4.conf.default.arp_ignore=1
    : >"$WORK/lan$r.map"
    for m in $(seq 1 "$MACHINES"); do
        mac=$(printf '02:00:00:00:%02X:%02X' "$r" "$m")
        ip -n "$relay" link add "fm$m" type veth peer name "fm$m" netns "$lan"
        ip -n "$lan" link set "fm$m" address "$mac" up
        ip -n "$relay" link set "fm$m" master flb up
        echo "${mac//:/} 10.91.$r.$((m + 10)) fm$m" >>"$WORK/lan$r.map"
        printf '[%s-m%s]\nMAC=%s\nAddress=10.91.%s.%s\nRelay=%s\n' "$2" "$m" "$mac" "$r" "$((m + 10))" "$2" \
            >>"$WORK/favourites.$r"
    done
    # Woken WAKE_S seconds after its first packet; the time it came up is kept.
    setsid ip netns exec "$lan" bash -c '
        "$0" 0.0.0.0 9 1000000 600000 | while read -r hex; do
            mac=${hex:12:12}
            line=$(grep "^$mac " "$1") || continue
            [ -e "$2.$mac" ] && continue
            touch "$2.$mac"
            set -- "$1" "$2" "$3" $line
            (sleep "$3"; ip addr add "$5/32" dev "$6"; echo "$5 $(date +%s.%N)" >>"$2.up") &
        done' "$RECEIVER" "$WORK/lan$r.map" "$WORK/woken" "$WAKE_S" &
    STANDINS+=($!)
    echo "Host $2
    HostName 10.90.$r.2" >>"$T/config"
    echo "10.90.$r.2 $hostkey" >>"$T/known_hosts"
    start_sshd "$relay" "r$r" "10.90.$r.2" "$3"
}

t_setup=$(date +%s)
for r in $(seq 1 "$RELAYS"); do add_relay "$r" "r$r" "$relaydir:/usr/bin:/bin"; done
if [ "$FAULTS" = 1 ]; then
    r=$((RELAYS + 1))
    add_relay "$r" stall "$WORK/stallbin:/usr/bin:/bin"
    mv "$WORK/favourites.$r" "$WORK/favourites.0"
fi
cat >>"$T/config" <<EOF
Host *
    User root
    IdentityFile $T/id
    IdentitiesOnly yes
    UserKnownHostsFile $T/known_hosts
    GlobalKnownHostsFile /dev/null
    IdentityAgent none
EOF
export ROUZEL_SSH_COMMAND="ssh -F '$T/config'" XDG_RUNTIME_DIR="$WORK/run"
dir=$(make_program_dir local)
# The stalling relay first, so that its machines come before all others.
cat $(ls "$WORK"/favourites.* | sort -V) >"$dir/Favourites.ini"
echo "setup: $RELAYS relays x $MACHINES machines in $(($(date +%s) - t_setup)) s"

before=$(logins) p0=$(packets) t0=$(date +%s.%N)
set +e
"$dir/rouzel" -fav '*' -wait "$WAIT" >"$WORK/fleet.stdout" 2>"$WORK/fleet.stderr"; rc=$?
set -e
t1=$(date +%s.%N)
seconds=$(echo "$t1 - $t0" | bc)
total=$((RELAYS * MACHINES))
woken=$(cat "$WORK"/woken.up 2>/dev/null | wc -l)
up_last=$(sort -n -k2 "$WORK"/woken.up 2>/dev/null | tail -n1 | awk -v t0="$t0" '{printf "%.1f", $2 - t0}')
cat "$WORK/fleet.stderr"
echo "fleet: $RELAYS relays x $MACHINES machines: $seconds s, $(($(logins) - before)) login(s)," \
    "$(($(packets) - p0)) packets on A's links, $woken of $total woke, the last after ${up_last:-?} s"

check "every machine woke" test "$woken" -eq "$total"
reported=0
for r in $(seq 1 "$RELAYS"); do
    for m in $(seq 1 "$MACHINES"); do
        grep -q "^rouzel: r$r-m$m " "$WORK/fleet.stderr" && reported=$((reported + 1))
    done
done
check "every relay's machines reported up" test "$reported" -eq 0
check "one login per relay that answers" test "$(($(logins) - before))" -eq "$((RELAYS + FAULTS))"
check "the wait kept its time: $seconds s" test "$(echo "$seconds < $WAIT + 25" | bc)" -eq 1
if [ "$FAULTS" = 1 ]; then
    check "exit 2: the stalling relay's machines were not seen" test "$rc" -eq 2
    check "the stalling relay is named" grep -qx "rouzel: stall-m1 could not be probed: The command on stall did not finish in time" "$WORK/fleet.stderr"
else
    check "exit 0" test "$rc" -eq 0
fi
finish
