#!/usr/bin/env bash
# Waking, probing and shutting down through a relay, with real OpenSSH.
# Network A (this namespace) and network B meet only in the relay's
# namespace, which runs sshd; the relay does not forward. On B: a sleeper
# that takes its address only after its magic packet, and a machine with
# its own sshd that takes its address down when told to shut down.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

require_private_network
require_tools ssh ssh-keygen /usr/sbin/sshd ping ip wakeonlan

relay=rouzel-relay-$$ sleeper=rouzel-rsleep-$$ shutter=rouzel-rshut-$$
T=$WORK/ssh
# The sessions' HOME is the test's own: bash run by sshd reads ~/.bashrc,
# and root's own there could change PATH or cost seconds per command.
mkdir -p "$T/home" "$WORK/run" /run/sshd
chmod 700 "$T" "$WORK/run"
end_sessions() {
    # The shared connections outlive each run by design; end them here.
    for sock in "$WORK"/run/rouzel-ssh/* "$WORK"/t/rouzel-ssh-*/*; do
        [ -S "$sock" ] && ssh -F "$T/config" -o ControlPath="$sock" -O exit relay >/dev/null 2>&1
    done
    # The sshds left the script's jobs when they went into the background.
    for pidfile in "$T"/*.pid; do [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null; done
}
at_exit end_sessions
make_netns "$relay" "$sleeper" "$shutter"
in_relay() { ip netns exec "$relay" "$@"; }

# A: 10.81.0.1 <-> relay 10.81.0.2; B: a bridge in the relay, 10.82.0.0/24.
link_veth "" rra0 10.81.0.1/24 "$relay" rra1 10.81.0.2/24
make_bridge "$relay" rrb 10.82.0.1/24
# The limited broadcast leaves the relay on B.
in_relay ip route add default dev rrb
link_veth "$relay" rrs0 "" "$sleeper" rrs1 "" 02:00:00:00:00:05
link_veth "$relay" rrt0 "" "$shutter" rrt1 "" 02:00:00:00:00:06
in_relay ip link set rrs0 master rrb
in_relay ip link set rrt0 master rrb
ip netns exec "$sleeper" sysctl -qw net.ipv4.icmp_echo_ignore_all=1
ip netns exec "$shutter" ip addr add 10.82.0.6/24 dev rrt1

# Keys, host keys and the client's own configuration.
ssh-keygen -q -t ed25519 -N '' -f "$T/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$T/id"
ssh-keygen -q -t ed25519 -N '' -f "$T/stranger_key"
ssh-keygen -q -t ed25519 -N '' -f "$T/stranger_host_key"
cp "$T/id.pub" "$T/authorized_keys"
hostkey=$(cut -d' ' -f1,2 "$T/host_key.pub")
echo "10.81.0.2,[10.81.0.2]:2201,[10.81.0.2]:2202,[10.81.0.2]:2204,[10.81.0.2]:2205,[10.81.0.2]:2206,[10.81.0.2]:2207,10.82.0.6 $hostkey" >"$T/known_hosts"
cat >"$T/config" <<EOF
Host relay
    HostName 10.81.0.2
Host intruder
    HostName 10.81.0.2
    User nobody
Host bare-relay
    HostName 10.81.0.2
    Port 2201
Host empty-relay
    HostName 10.81.0.2
    Port 2202
Host stranger
    HostName 10.81.0.2
    Port 2203
Host gone
    HostName 10.83.0.1
Host greeter
    HostName 10.81.0.2
    Port 2204
Host flood-relay
    HostName 10.81.0.2
    Port 2205
Host stall-relay
    HostName 10.81.0.2
    Port 2206
Host changed
    HostName 10.81.0.2
    Port 2207
Host shutter
    HostName 10.82.0.6
    ProxyJump relay
Host intruder
    IdentityFile $T/stranger_key
Host * !intruder
    IdentityFile $T/id
Host *
    User root
    IdentitiesOnly yes
    UserKnownHostsFile $T/known_hosts
    GlobalKnownHostsFile /dev/null
    IdentityAgent none
EOF
export ROUZEL_SSH_COMMAND="ssh -F '$T/config'" XDG_RUNTIME_DIR="$WORK/run"

# The machines' PATHs: the relay with Rouzel, one with only an etherwake
# (which sends with Debian's wakeonlan), one with no sender at all.
relaydir=$(make_program_dir relaybin)
printf '[settings]\nhost=255.255.255.255\nport=9\n' >"$relaydir/settings.ini"
mkdir -p "$WORK/barebin" "$WORK/emptybin" "$WORK/shutbin"
cat >"$WORK/barebin/etherwake" <<EOF
#!/bin/bash
echo "\$*" >>"$WORK/etherwake.calls"
exec /usr/bin/wakeonlan "\${@: -1}"
EOF
ln -s "$(command -v ping)" "$WORK/barebin/ping"
ln -s "$(command -v ip)" "$WORK/barebin/ip"
cat >"$WORK/shutbin/take-down" <<'EOF'
#!/bin/bash
# Answers first, then goes away as a machine that powers off.
(sleep 1; ip addr flush dev rrt1) >/dev/null 2>&1 </dev/null &
echo "shutting down"
EOF
chmod +x "$WORK/barebin/etherwake" "$WORK/shutbin/take-down"

start_sshd() {  # start_sshd NAMESPACE NAME ADDRESS PORT PATH [HOSTKEY [HOME]]
    cat >"$T/$2.conf" <<EOF
ListenAddress $3
Port $4
HostKey ${6:-$T/host_key}
AuthorizedKeysFile $T/authorized_keys
PidFile $T/$2.pid
StrictModes no
UsePAM no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
LogLevel VERBOSE
SetEnv PATH=$5 HOME=${7:-$T/home}
EOF
    ip netns exec "$1" /usr/sbin/sshd -f "$T/$2.conf" -E "$T/$2.log"
    for _ in $(seq 100); do [ -s "$T/$2.pid" ] && return 0; sleep 0.05; done
    echo "sshd $2 did not start: $(cat "$T/$2.log")"; exit 1
}
start_sshd "$relay" relay 10.81.0.2 22 "$relaydir:/usr/bin:/bin"
start_sshd "$relay" bare 10.81.0.2 2201 "$WORK/barebin"
start_sshd "$relay" empty 10.81.0.2 2202 "$WORK/emptybin"
# A machine whose host key the client has never seen.
start_sshd "$relay" stranger 10.81.0.2 2203 "$WORK/emptybin" "$T/stranger_host_key"
start_sshd "$shutter" shutter 10.82.0.6 22 "$WORK/shutbin:/usr/bin:/bin"
# A relay whose shell greets on every login (bash reads ~/.bashrc for ssh's commands).
mkdir -p "$T/greethome"
echo 'echo Welcome' >"$T/greethome/.bashrc"
start_sshd "$relay" greeter 10.81.0.2 2204 "$relaydir:/usr/bin:/bin" "$T/host_key" "$T/greethome"
# Relays whose rouzel floods, or stalls when it probes; a marker tells their processes.
mark=$$
mkdir -p "$WORK/floodbin" "$WORK/stallbin"
printf '#!/bin/sh\nexec yes flood-%s\n' "$mark" >"$WORK/floodbin/rouzel"
printf '#!/bin/sh\n[ "$1" = -probe ] && exec sleep 1000.%s\nexit 0\n' "$mark" >"$WORK/stallbin/rouzel"
chmod +x "$WORK/floodbin/rouzel" "$WORK/stallbin/rouzel"
start_sshd "$relay" flood 10.81.0.2 2205 "$WORK/floodbin:/usr/bin:/bin"
start_sshd "$relay" stall 10.81.0.2 2206 "$WORK/stallbin:/usr/bin:/bin"
# A relay whose host key is not the one known for it.
start_sshd "$relay" changed 10.81.0.2 2207 "$WORK/emptybin" "$T/stranger_host_key"
left() { ps -eo args | grep -c "^$1\$" || true; }
logins() { grep -c 'Accepted publickey' "$T/$1.log" || true; }

dir=$(make_program_dir local)
cat >"$dir/Favourites.ini" <<INI
[Far]
MAC=02:00:00:00:00:05
Address=10.82.0.5
Relay=relay
[Bare]
MAC=02:00:00:00:00:05
Address=10.82.0.5
Relay=bare-relay
[Empty]
MAC=02:00:00:00:00:05
Relay=empty-relay
[Stranger]
MAC=02:00:00:00:00:05
Relay=stranger
[Intruder]
MAC=02:00:00:00:00:05
Relay=intruder
[Gone]
MAC=02:00:00:00:00:05
Relay=gone
[Greeter]
MAC=02:00:00:00:00:05
Address=10.82.0.5
Relay=greeter
[Secret]
MAC=02:00:00:00:00:05
Address=10.82.0.5
Relay=relay
Password=01:02:03:04:05:06
[Flood]
MAC=02:00:00:00:00:05
Address=10.82.0.5
Relay=flood-relay
[Stall]
MAC=02:00:00:00:00:05
Address=10.82.0.5
Relay=stall-relay
[Changed]
MAC=02:00:00:00:00:05
Relay=changed
[Cut]
MAC=02:00:00:00:00:06
Shutdown=relay
ShutdownCommand=kill -KILL \$PPID; sleep 5
[Shutter]
MAC=02:00:00:00:00:06
Address=10.82.0.6
Relay=relay
Shutdown=shutter
ShutdownCommand=take-down
INI

# The sleeper: no address until a packet for its MAC arrives, then up a
# second later as a /32 that answers ARP and nothing else.
start_sleeper() {  # start_sleeper NAME: leaves $WORK/NAME.packets, $WORK/NAME.up
    ip netns exec "$sleeper" ip addr flush dev rrs1
    in_relay ip neigh flush dev rrb
    ip netns exec "$sleeper" bash -c '
        "$0" 0.0.0.0 9 1 60000 >"$1"
        grep -q 020000000005 "$1" || exit 0
        sleep 1
        ip addr add 10.82.0.5/32 dev rrs1
        date +%s.%N >"$2"' "$RECEIVER" "$WORK/$1.packets" "$WORK/$1.up" &
    SLEEPER_PID=$!
    for _ in $(seq 100); do grep -q ready "$WORK/$1.packets" 2>/dev/null && return 0; sleep 0.02; done
    echo "sleeper did not start"; exit 1
}
stop_sleeper() { kill "$SLEEPER_PID" 2>/dev/null || true; wait "$SLEEPER_PID" 2>/dev/null || true; }
run() {  # run NAME ARGS...: leaves $rc, $WORK/NAME.stdout and $WORK/NAME.stderr
    local name=$1; shift
    set +e
    "$dir/rouzel" "$@" >"$WORK/$name.stdout" 2>"$WORK/$name.stderr"; rc=$?
    set -e
    echo "$name: exit $rc: $(cat "$WORK/$name.stderr")"
}
packets() { ip -s link show rra0 2>/dev/null | awk '/RX:/ {getline; rx=$2} /TX:/ {getline; tx=$2} END {print rx + tx}'; }

# A direct send from A cannot reach B.
start_sleeper direct
run direct -silent -mac 02:00:00:00:00:05 -host 10.82.0.255
check "direct: the send fails" test "$rc" -eq 1
sleep 1
check "direct: nothing reached the sleeper" test ! -s "$WORK/direct.up"
stop_sleeper

# Through the relay: one login carries the wake and every probe of the wait.
start_sleeper far
before=$(logins relay) p0=$(packets)
run far -silent -fav Far -wait 30
check "relay: exit 0" test "$rc" -eq 0
check "relay: nothing on standard error" test ! -s "$WORK/far.stderr"
check "relay: the magic packet reached B" grep -qx "$(packet_hex 02:00:00:00:00:05)" "$WORK/far.packets"
check "relay: the sleeper woke" test -s "$WORK/far.up"
check "relay: one login for the wake and the wait" test "$(($(logins relay) - before))" -eq 1
echo "cost: relayed wake and wait: $(($(logins relay) - before)) login(s), $(($(packets) - p0)) packets on A's link"

# -probe on the relay sees it, with its MAC.
check "-probe prints the MAC-verified state" \
    test "$(in_relay "$relaydir/rouzel" -probe 10.82.0.5 02:00:00:00:00:05)" = "$(printf 'up\tneighbour table')"
set +e; in_relay "$relaydir/rouzel" -probe 10.82.0.5 02:00:00:00:00:99 >"$WORK/impostor.out"; prc=$?; set -e
check "-probe tells another machine apart, exit 2" test "$prc" -eq 2 -a "$(cut -f1,3 "$WORK/impostor.out")" = \
    "$(printf 'other\t02:00:00:00:00:05')"
set +e; in_relay "$relaydir/rouzel" -probe 10.82.0.5 >"$WORK/nomac.out"; prc=$?; set -e
check "-probe without a MAC: whatever answers is up" test "$prc" -eq 0 -a "$(cut -f1 "$WORK/nomac.out")" = up
for address in 127.0.0.1 ::1 localhost 0.0.0.0; do
    set +e; "$dir/rouzel" -probe "$address" >"$WORK/self.out" 2>&1; prc=$?; set -e
    check "-probe $address: no machine there, exit 2" test "$prc" -eq 2 -a "$(cut -f1 "$WORK/self.out")" = no-machine
done
stop_sleeper

# A relay without Rouzel: its etherwake sends, ping and ip neigh tell the state.
start_sleeper bare
run bare -silent -fav Bare -wait 30
check "etherwake: exit 0" test "$rc" -eq 0
check "etherwake: it was the sender" grep -qx 02:00:00:00:00:05 "$WORK/etherwake.calls"
check "etherwake: the sleeper woke" test -s "$WORK/bare.up"
stop_sleeper

# Failures, each with its message and exit 1.
run empty -silent -fav Empty
check "no sender: exit 1" test "$rc" -eq 1
check "no sender: message" test "$(cat "$WORK/empty.stderr")" = \
    "rouzel: empty-relay has neither rouzel nor wakeonlan nor etherwake"
run stranger -silent -fav Stranger
check "unknown host key: exit 1" test "$rc" -eq 1
check "unknown host key: message" grep -q "^rouzel: The host key of stranger is unknown or has changed (Host key verification failed.). Connect once by hand" "$WORK/stranger.stderr"
run intruder -silent -fav Intruder
check "refused key: exit 1" test "$rc" -eq 1
check "refused key: message" grep -q "^rouzel: intruder refused the login (nobody@10.81.0.2: Permission denied (publickey).)" "$WORK/intruder.stderr"
run gone -silent -fav Gone
check "unreachable relay: exit 1" test "$rc" -eq 1
check "unreachable relay: message" grep -q "^rouzel: Could not reach gone through ssh: ssh: connect to host 10.83.0.1 port 22: Network is unreachable" "$WORK/gone.stderr"

# A relay whose shell greets on every login: the answer is still read.
start_sleeper greet
run greet -silent -fav Greeter -wait 30
check "greeting: exit 0" test "$rc" -eq 0
check "greeting: nothing on standard error" test ! -s "$WORK/greet.stderr"
check "greeting: the sleeper woke" test -s "$WORK/greet.up"
stop_sleeper

# The SecureOn password goes on ssh's input: no argument list here or on the
# relay shows it, and the packet carries it.
start_sleeper secret
(while :; do ps -eo args; sleep 0.01; done) >"$WORK/ps.log" 2>/dev/null &
watch=$!
run secret -silent -fav Secret
kill "$watch"; wait "$watch" 2>/dev/null || true
check "password: exit 0" test "$rc" -eq 0
check "password: the packet carries it" grep -qx "$(packet_hex 02:00:00:00:00:05)010203040506" "$WORK/secret.packets"
check "password: the watch saw the run" grep -q "rouzel-relay: ready" "$WORK/ps.log"
check "password: in no argument list" bash -c "! grep -q 01:02:03:04:05:06 '$WORK/ps.log'"
stop_sleeper

# A relay that floods: the run ends at once, and so does what flooded.
t0=$(date +%s)
run flood -silent -fav Flood
check "flood: exit 1" test "$rc" -eq 1
check "flood: message" grep -qx "rouzel: flood-relay sent more than an answer can be through ssh; the command was ended" "$WORK/flood.stderr"
check "flood: ended soon" test $(($(date +%s) - t0)) -lt 15
sleep 1
check "flood: nothing left on the relay" test "$(left "yes flood-$mark")" -eq 0

# A relay that stalls when it probes: the wait ends within a step's limit
# past its own, names the relay's failure and leaves nothing running there.
t0=$(date +%s)
run stall -silent -fav Stall -wait 5
check "stall: exit 2" test "$rc" -eq 2
check "stall: message" grep -qx "rouzel: Stall could not be probed: The command on stall-relay did not finish in time" "$WORK/stall.stderr"
check "stall: within the wait and one step" test $(($(date +%s) - t0)) -le 25
sleep 1
check "stall: nothing left on the relay" test "$(left "sleep 1000.$mark")" -eq 0

# A runtime folder too long for ssh's socket path: the temporary folder's.
long="$WORK/run/$(printf 'x%.0s' $(seq 60))"
mkdir -p "$long" "$WORK/t"
chmod 700 "$long"
TMPDIR="$WORK/t" XDG_RUNTIME_DIR="$long" run long -silent -fav Far
check "long runtime folder: exit 0" test "$rc" -eq 0
check "long runtime folder: the connection is shared" test -S "$(echo "$WORK"/t/rouzel-ssh-*/*)"

# A changed host key may be an attack: said so, never to be accepted.
run changed -silent -fav Changed
check "changed host key: exit 1" test "$rc" -eq 1
check "changed host key: message" grep -q "^rouzel: The host key of changed has changed (Host key verification failed.). This may be an attack.* compare it with the one it sent now, SHA256:" "$WORK/changed.stderr"
check "changed host key: no advice to accept it" bash -c "! grep -qi accept '$WORK/changed.stderr'"

# A shutdown whose session is cut before its command ends did not happen.
run cut -shutdown -fav Cut
check "cut session: exit 1" test "$rc" -eq 1
check "cut session: message" grep -q "^rouzel: The connection to relay was lost before the command finished" "$WORK/cut.stderr"

# Shut down through the relay (ProxyJump), then wait until it is gone.
# A powered-off machine stays in the relay's neighbour table as reachable
# for up to 45 s (the kernel's base_reachable_time), which the wait sits out.
run shutdown -shutdown -fav Shutter -wait 90
check "shutdown: exit 0" test "$rc" -eq 0
check "shutdown: nothing on standard error" test ! -s "$WORK/shutdown.stderr"
check "shutdown: the machine is down" test -z "$(ip netns exec "$shutter" ip -4 addr show dev rrt1)"
run shutdown-again -shutdown -fav Shutter
check "shutdown of a machine that is gone: exit 1" test "$rc" -eq 1

# Hostile relays are refused when read, and ssh never runs.
cat >"$WORK/logging-ssh" <<EOF
#!/bin/sh
touch "$WORK/ssh-ran"
EOF
chmod +x "$WORK/logging-ssh"
for value in "-oProxyCommand=touch $WORK/owned" "relay;touch $WORK/owned" 'relay$(touch owned)'; do
    printf '[Evil]\nMAC=02:00:00:00:00:05\nRelay=%s\n' "$value" >"$dir/Favourites.ini"
    ROUZEL_SSH_COMMAND="$WORK/logging-ssh" run hostile -silent -fav Evil
    check "hostile relay '$value': exit 1" test "$rc" -eq 1
    check "hostile relay '$value': refused with its reason" grep -qF "The favourite \"Evil\" has the relay \"$value\"; a relay must be an ssh destination" "$WORK/hostile.stderr"
    check "hostile relay '$value': nothing ran" test ! -e "$WORK/ssh-ran" -a ! -e "$WORK/owned"
done

# The cost of a probe round for 20 relayed favourites: one login in all.
for i in $(seq -w 1 20); do printf '[Far%s]\nMAC=02:00:00:00:00:05\nAddress=10.82.0.5\nRelay=relay\n' "$i"; done >"$dir/Favourites.ini"
# Awake with a route back, so each probe ends at the first refused connection.
ip netns exec "$sleeper" ip addr replace 10.82.0.5/24 dev rrs1
for sock in "$WORK"/run/rouzel-ssh/*; do ssh -F "$T/config" -o ControlPath="$sock" -O exit relay >/dev/null 2>&1 || true; done
before=$(logins relay) p0=$(packets) t0=$(date +%s.%N)
run twenty -silent -fav '*' -wait 120
check "20 relayed favourites: exit 0" test "$rc" -eq 0
# Twenty side by side would pass sshd's MaxSessions (10), and each refused
# session would log in again: the runs share the one connection in turns.
check "20 relayed favourites: one login for all" test "$(($(logins relay) - before))" -eq 1
echo "cost: 20 relayed wakes and one probe round: $(($(logins relay) - before)) login(s)," \
    "$(($(packets) - p0)) packets on A's link, $(echo "$(date +%s.%N) - $t0" | bc) s"
finish
