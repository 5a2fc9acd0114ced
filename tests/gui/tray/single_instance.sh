#!/usr/bin/env bash
# One window per user and folder: a second windowed start hands its -fav or
# -mac to the running one, which sends (once), and exits 0; -new-instance
# opens a second window; a socket left by a killed program does not block a
# start; silent starts send on their own; another user cannot hand anything
# over; of two starts at the same moment exactly one opens a window; where no
# socket can be made the window says so and works on its own.
source "$(dirname "$0")/../../e2e/lib.sh"
# Every send and probe goes to 127.0.0.1: the settings below say so.
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

dir=$(make_program_dir single)
cp "$BUILD"/librouzel_gui.so* "$dir/"
port=47031
printf '[settings]\nlanguage=en\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"
printf '[Office]\nMAC=00:1A:2B:3C:4D:5E\nSendOnStart=0\n' >"$dir/Favourites.ini"

# Running, not ended and waiting to be reaped.
running() {
    local state
    state=$(ps -o stat= -p "$1") && [ "${state:0:1}" != Z ]
}

wait_for_socket() {
    for _ in $(seq 100); do
        socket=$(find "$XDG_RUNTIME_DIR/rouzel" -type s 2>/dev/null | head -n1)
        [ -n "$socket" ] && return 0
        sleep 0.1
    done
    return 1
}

"$dir/rouzel" 2>"$WORK/first.err" &
first=$!
check "the first start listens" wait_for_socket
check "the socket's folder is private" test "$(stat -c %a "$XDG_RUNTIME_DIR/rouzel")" = 700

run_with_receiver fav 2 -fav Office
check "a second start with -fav exits 0" test "$rc" -eq 0
check "the first window sent the favourite, once" test "$(cat "$WORK/fav.packets")" = "$(packet_hex 00:1A:2B:3C:4D:5E)"
check "the first window still runs" kill -0 "$first"

run_with_receiver mac 2 -mac 00:11:22:33:44:55
check "a second start with -mac exits 0" test "$rc" -eq 0
check "the first window sent the address, once" test "$(cat "$WORK/mac.packets")" = "$(packet_hex 00:11:22:33:44:55)"

# -mac's own port and password go along, or the window would send to its settings' port.
settings_port=$port
port=$((port + 1))
run_with_receiver macport 2 -mac 00:11:22:33:44:99 -port "$port" -password 01:02:03:04
port=$settings_port
check "a second start with -mac -port -password exits 0" test "$rc" -eq 0
check "the first window sent to that port with that password" \
    test "$(cat "$WORK/macport.packets")" = "$(packet_hex 00:11:22:33:44:99)01020304"

run_with_receiver silent 2 -silent -mac 00:11:22:33:44:66
check "a silent start sends on its own and exits 0" test "$rc" -eq 0
check "its packet, once" test "$(cat "$WORK/silent.packets")" = "$(packet_hex 00:11:22:33:44:66)"

"$dir/rouzel" -new-instance 2>/dev/null &
second=$!
sleep 2
check "-new-instance opens a window of its own" kill -0 "$second"
kill "$second"
wait "$second" 2>/dev/null || true

# Another user reaches neither the folder nor, were it opened, the window.
inject='import socket,sys
s=socket.socket(socket.AF_UNIX)
s.settimeout(3)
try:
    s.connect(sys.argv[1]); s.sendall(b"rouzel-hand-over 1\n-mac\t00:11:22:33:44:77\nend\n"); print(s.recv(16))
except OSError as e:
    print("refused", e)'
start_receiver 127.0.0.1 "$port" 1 "$WORK/other.out"
chmod o+x "$WORK" "$XDG_RUNTIME_DIR" # so that the socket's own folder is what stops it
setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/python3 -c "$inject" "$socket" >"$WORK/other.said" 2>&1 || true
chmod 777 "$XDG_RUNTIME_DIR/rouzel" "$socket"
setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/python3 -c "$inject" "$socket" >>"$WORK/other.said" 2>&1 || true
chmod 700 "$XDG_RUNTIME_DIR/rouzel"
wait "$RECEIVER_PID" || true
cat "$WORK/other.said"
check "another user cannot enter the folder" grep -q "refused.*Permission denied" "$WORK/other.said"
check "nor hand over through an opened one" test -z "$(grep -v ready "$WORK/other.out")"
check "the refusal is logged" grep -q "another user was refused" "$WORK/first.err"

# Killed, the first leaves its socket; the next start takes it over.
kill -9 "$first"
wait "$first" 2>/dev/null || true
check "a killed program leaves its socket" test -S "$socket"
start_receiver 127.0.0.1 "$port" 1 "$WORK/stale.out"
"$dir/rouzel" -mac 00:11:22:33:44:88 2>/dev/null &
third=$!
wait "$RECEIVER_PID" || true
check "the next start sends itself" test "$(grep -v ready "$WORK/stale.out")" = "$(packet_hex 00:11:22:33:44:88)"
check "and keeps running" kill -0 "$third"
run_with_receiver taken 2 -fav Office
check "it took the socket over: a later start hands over" test "$rc" -eq 0
check "and it sent" test "$(cat "$WORK/taken.packets")" = "$(packet_hex 00:1A:2B:3C:4D:5E)"
kill "$third"
wait "$third" 2>/dev/null || true

# Two starts at the same moment, on a folder of their own: one opens the
# window, the other hands over to it and exits 0.
race=$(make_program_dir race)
cp "$BUILD"/librouzel_gui.so* "$race/"
cp "$dir/settings.ini" "$race/"
trials=8 single=0
for trial in $(seq "$trials"); do
    "$race/rouzel" 2>>"$WORK/race.err" &
    a=$!
    "$race/rouzel" 2>>"$WORK/race.err" &
    b=$!
    (sleep 8; kill "$a" "$b" 2>/dev/null) &
    watchdog=$!
    set +e
    wait -n -p ended "$a" "$b"
    rc=$?
    set -e
    [ "$ended" = "$a" ] && other=$b || other=$a
    sleep 0.3
    if [ "$rc" -eq 0 ] && running "$other"; then
        single=$((single + 1))
    else
        echo "trial $trial: the first to end exited $rc"
    fi
    kill "$a" "$b" "$watchdog" 2>/dev/null || true
    wait "$a" "$b" "$watchdog" 2>/dev/null || true
done
check "of two starts at once, one opens the window ($single of $trials)" test "$single" -eq "$trials"

# A runtime folder whose socket path does not fit a socket's address: the
# window says so and runs all the same.
export XDG_RUNTIME_DIR="$WORK/$(printf 'r%.0s' $(seq 70))"
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$race/rouzel" 2>"$WORK/long.err" &
long=$!
sleep 2
check "with a long runtime folder the window runs" running "$long"
cat "$WORK/long.err"
check "and says that later starts cannot hand over" \
    grep -q "^rouzel: Later starts cannot hand over to this window.*File name too long" "$WORK/long.err"
kill "$long"
wait "$long" 2>/dev/null || true
finish
