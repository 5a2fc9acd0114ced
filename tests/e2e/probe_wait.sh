#!/usr/bin/env bash
# -wait against a stand-in machine in a namespace of its own: it drops ICMP
# echo, has no open port and no route back (so it cannot even refuse a
# connection), and brings up its address only a few seconds after its magic
# packet arrives. Only the neighbour table can tell that it woke.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

require_private_network

sleeper=rouzel-sleeper-$$
make_netns "$sleeper"
link_veth "" rzw0 10.79.0.1/24 "$sleeper" rzw1 "" 02:00:00:00:00:05
ip route add default dev rzw0
ip netns exec "$sleeper" sysctl -qw net.ipv4.icmp_echo_ignore_all=1

dir=$(make_program_dir wait)
cat >"$dir/Favourites.ini" <<'INI'
[Sleeper]
MAC=02:00:00:00:00:05
Address=10.79.0.5
[Nobody]
MAC=02:00:00:00:00:07
Address=10.79.0.77
[Impostor]
MAC=02:00:00:00:00:66
Address=10.79.0.5
[Plain]
MAC=02:00:00:00:00:08
[Zero]
MAC=02:00:00:00:00:09
Address=0.0.0.0
[Loop6]
MAC=02:00:00:00:00:0A
Address=::1
INI

# Asleep: no address until the packet for its MAC arrives, then up 3 s later
# as a /32 without routes, which answers ARP but sends nothing else.
ip netns exec "$sleeper" bash -c '
    "$0" 0.0.0.0 9 1 60000 >"$1"
    grep -q 020000000005 "$1" || exit 0
    sleep 3
    ip addr add 10.79.0.5/32 dev rzw1
    date +%s.%N >"$2"' "$RECEIVER" "$WORK/sleeper.packets" "$WORK/sleeper.up" &
for _ in $(seq 100); do grep -q ready "$WORK/sleeper.packets" 2>/dev/null && break; sleep 0.02; done

run_wait() {  # run_wait NAME ARGS...: leaves $rc, $elapsed (s) and $WORK/NAME.stderr
    local name=$1; shift
    local start end
    start=$(date +%s.%N)
    set +e
    "$dir/rouzel" "$@" >"$WORK/$name.stdout" 2>"$WORK/$name.stderr"; rc=$?
    set -e
    end=$(date +%s.%N)
    elapsed=$(echo "$end - $start" | bc)
    echo "$name: exit $rc after $elapsed s: $(cat "$WORK/$name.stderr")"
}

run_wait sleeper -silent -fav Sleeper -wait 40
sleeper_end=$(date +%s.%N)
check "sleeper: exit 0" test "$rc" -eq 0
check "sleeper: it did wake only after the packet" test -s "$WORK/sleeper.up"
check "sleeper: nothing on standard error" test ! -s "$WORK/sleeper.stderr"
woke=$(cat "$WORK/sleeper.up" 2>/dev/null || echo 0)
check "sleeper: seen up within 10 s of its address coming up" \
    test "$(echo "$sleeper_end - $woke < 10 && $sleeper_end >= $woke" | bc)" -eq 1

run_wait nobody -silent -fav Nobody -wait 4
check "nobody: exit 2" test "$rc" -eq 2
check "nobody: named on standard error" \
    test "$(cat "$WORK/nobody.stderr")" = "rouzel: Nobody did not answer within 4 s"
check "nobody: gave up after about 4 s" test "$(echo "$elapsed >= 4 && $elapsed < 12" | bc)" -eq 1

# On a terminal the count is one line redrawn in place, cleared before the
# outcome: nothing but that line may come before the message.
tty=$(script -qec "'$dir/rouzel' -silent -fav Nobody -wait 2 >/dev/null" /dev/null </dev/null || true)
rest=$(printf '%s' "$tty" | sed -E $'s/\r\x1b\\[KWaiting for Nobody… [0-9]+ s//g')
check "terminal: the count starts at 0 s" test "${tty#$'\r\e[KWaiting for Nobody… 0 s'}" != "$tty"
check "terminal: line cleared, then the outcome" test "$rest" = $'\r\e[Krouzel: Nobody did not answer within 2 s\r'

run_wait impostor -silent -fav Impostor -wait 3
check "impostor: exit 2" test "$rc" -eq 2
check "impostor: another machine reported" test "$(cat "$WORK/impostor.stderr")" = \
    "rouzel: Impostor: another machine answers at this address (10.79.0.5, MAC 02:00:00:00:00:05)"

run_wait plain -silent -fav Plain -wait 5
check "no address: exit 0" test "$rc" -eq 0
check "no address: said so" test "$(cat "$WORK/plain.stderr")" = "rouzel: Plain has no address: not waiting for it"

# An address where no other machine can be: said so, nothing sent there.
run_wait zero -silent -fav Zero -wait 5
check "0.0.0.0: exit 0" test "$rc" -eq 0
check "0.0.0.0: said so" test "$(cat "$WORK/zero.stderr")" = \
    "rouzel: Zero: 0.0.0.0 is not the address of another machine: not waiting for it"
run_wait loop6 -silent -fav Loop6 -wait 5
check "::1: said so, no MAC of zeros" test "$(cat "$WORK/loop6.stderr")" = \
    "rouzel: Loop6: ::1 is not the address of another machine: not waiting for it"

# The sleeper now answers only ARP. While the kernel's entry is stale, a
# round waits for the kernel to check it again instead of calling it down.
ip neigh change 10.79.0.5 dev rzw0 lladdr 02:00:00:00:00:05 nud stale
run_wait stale -silent -fav Sleeper -wait 2
check "stale entry of its MAC: up (exit 0)" test "$rc" -eq 0
check "stale entry: the kernel checked it again" \
    bash -c "ip neigh show 10.79.0.5 dev rzw0 | grep -q REACHABLE"

# -wait 0 checks once: up is up, a silent address gets its one round.
run_wait once -silent -fav Sleeper -wait 0
check "-wait 0, up: exit 0" test "$rc" -eq 0
check "-wait 0, up: nothing on standard error" test ! -s "$WORK/once.stderr"
ip neigh del 10.79.0.77 dev rzw0 2>/dev/null || true
run_wait nobody0 -silent -fav Nobody -wait 0
check "-wait 0, silent: exit 2" test "$rc" -eq 2
check "-wait 0, silent: probed" bash -c "ip neigh show 10.79.0.77 dev rzw0 | grep -q ."

# Many woken machines that never answer: each gets its packets within the
# first seconds, none is reported unprobed.
many=$(make_program_dir many)
for i in $(seq 100 121); do printf '[Silent%s]\nMAC=02:00:00:00:01:%02x\nAddress=10.79.0.%s\n' "$i" "$i" "$i"; done \
    >"$many/Favourites.ini"
start=$(date +%s.%N)
set +e
"$many/rouzel" -silent -fav '*' -wait 4 >"$WORK/many.stdout" 2>"$WORK/many.stderr"; rc=$?
set -e
elapsed=$(echo "$(date +%s.%N) - $start" | bc)
echo "many: exit $rc after $elapsed s"
check "22 silent: exit 2" test "$rc" -eq 2
check "22 silent: each named" test "$(grep -c 'did not answer within 4 s' "$WORK/many.stderr")" -eq 22
probed=0
for i in $(seq 100 121); do ip neigh show "10.79.0.$i" dev rzw0 | grep -q . && probed=$((probed + 1)); done
check "22 silent: every one probed ($probed)" test "$probed" -eq 22
check "22 silent: over after about 4 s" test "$(echo "$elapsed < 12" | bc)" -eq 1

run_wait badvalue -silent -fav Plain -wait soon
check "bad -wait value: exit 1" test "$rc" -eq 1
check "bad -wait value: message" test "$(cat "$WORK/badvalue.stderr")" = "rouzel: -wait needs a number of seconds"
finish
