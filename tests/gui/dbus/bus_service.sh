#!/usr/bin/env bash
# Other programs and Rouzel on a private session bus: a call while none runs
# starts it in the tray through the bus; calls from busctl and gdbus wake a
# stand-in machine (the packet checked byte for byte) and StateChanged tells
# when it answers; GNOME Shell's and KRunner's calls, as a desktop makes them;
# malformed calls are refused and send nothing; the name is on the session
# bus alone, which another user cannot even connect to.
source "$(dirname "$0")/../../e2e/lib.sh"
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
require_private_network
require_tools dbus-daemon busctl gdbus
CALL="$BUILD/tests/bus_call"

# The stand-in machine: up at 10.79.1.5 behind a veth pair, with the favourite's MAC.
machine=rouzel-bus-$$
make_netns "$machine"
link_veth "" rzb0 10.79.1.1/24 "$machine" rzb1 10.79.1.5/24 02:00:00:00:00:05

dir=$(make_program_dir bus)
cp "$BUILD"/librouzel_gui.so* "$dir/"
port=47051
printf '[settings]\nlanguage=en\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"
cat >"$dir/Favourites.ini" <<'INI'
[Office]
MAC=02:00:00:00:00:05
Address=10.79.1.5
Groups=Lab
[Printer]
MAC=02:00:00:00:00:06
Groups=Lab
INI
cp "$dir/Favourites.ini" "$WORK/favourites.before"

# Two buses of our own: the session bus, which may start the program, and one
# that stands for the system bus.
mkdir -p "$WORK/services"
printf '[D-BUS Service]\nName=org.rouzel.Rouzel\nExec=%s -tray\n' "$dir/rouzel" >"$WORK/services/org.rouzel.Rouzel.service"
start_bus() {  # start_bus NAME: leaves the address in $WORK/NAME.address
    cat >"$WORK/$1.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$WORK</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$WORK/$1-services</servicedir>
  <policy context="default">
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
    mkdir -p "$WORK/$1-services"
    dbus-daemon --config-file="$WORK/$1.conf" --fork --print-address=3 --print-pid=4 \
        3>"$WORK/$1.address" 4>"$WORK/$1.pid"
    at_exit "kill $(cat "$WORK/$1.pid")"
}
start_bus system
export DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 "$WORK/system.address")
start_bus session
cp "$WORK/services/org.rouzel.Rouzel.service" "$WORK/session-services/"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$WORK/session.address")

rz() { busctl --user "$@"; }
rzcall() { rz call org.rouzel.Rouzel /org/rouzel/Rouzel org.rouzel.Rouzel1 "$@"; }
owner() { rz call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus GetConnectionUnixProcessID s \
    org.rouzel.Rouzel 2>/dev/null | awk '{print $2}'; }
# packets NAME COUNT COMMAND...: runs COMMAND while a receiver waits for COUNT
# datagrams; leaves $WORK/NAME.packets, $WORK/NAME.reply and $rc.
packets() {
    local name=$1 count=$2; shift 2
    RECEIVER_MS=${RECEIVER_MS:-4000} start_receiver 127.0.0.1 "$port" "$count" "$WORK/$name.out"
    "$@" >"$WORK/$name.reply" 2>&1 && rc=0 || rc=$?
    wait "$RECEIVER_PID" || true
    grep -v ready "$WORK/$name.out" >"$WORK/$name.packets" || true
}

# --- none runs: the call starts one, in the tray
check "nothing owns the name before" test -z "$(owner)"
listing=$(rzcall ListFavourites 2>&1) || true
echo "$listing"
check "activation: the first call is answered" \
    grep -Eqx 'a\(ssss\) 2 "Office" "02:00:00:00:00:05" "10.79.1.5" "(unknown|up)" "Printer" "02:00:00:00:00:06" "" ""' \
    <<<"$listing"
pid=$(owner)
check "activation: the program owns the name" test -n "$pid"
[ -n "$pid" ] && at_exit "kill $pid 2>/dev/null"
check "activation: started as the tray" test "$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)" = "$dir/rouzel -tray "
check "introspection shows the interface" \
    bash -c "busctl --user introspect org.rouzel.Rouzel /org/rouzel/Rouzel org.rouzel.Rouzel1 | grep -q '^\.ListFavourites *method *- *a(ssss)'"

# A second start hands over to it rather than taking the name.
timeout 10 "$dir/rouzel" -tray >/dev/null 2>"$WORK/second.err" && rc=0 || rc=$?
check "a second start hands over and ends" test "$rc" -eq 0
check "the first keeps the name" test "$(owner)" = "$pid"

# --- a wake from another process, and what the monitor then says
gdbus monitor --session --dest org.rouzel.Rouzel --object-path /org/rouzel/Rouzel >"$WORK/signals" 2>&1 &
monitor=$!
sleep 0.5
packets wake 1 rzcall Wake s Office
check "busctl Wake: the call is answered at once" test "$rc" -eq 0 -a ! -s "$WORK/wake.reply"
check "busctl Wake: the favourite's packet" test "$(cat "$WORK/wake.packets")" = "$(packet_hex 02:00:00:00:00:05)"
for _ in $(seq 150); do grep -q "StateChanged ('Office', 'up')" "$WORK/signals" && break; sleep 0.1; done
cat "$WORK/signals"
check "StateChanged: waking" grep -q "org.rouzel.Rouzel1.StateChanged ('Office', 'waking')" "$WORK/signals"
check "StateChanged: up when it answers" grep -q "org.rouzel.Rouzel1.StateChanged ('Office', 'up')" "$WORK/signals"
check "State says up" test "$(rzcall State s Office)" = 's "up"'
kill "$monitor" 2>/dev/null || true

packets mac 1 gdbus call --session --dest org.rouzel.Rouzel --object-path /org/rouzel/Rouzel \
    --method org.rouzel.Rouzel1.Wake 02:00:00:00:00:99
check "gdbus Wake with a MAC: answered" test "$rc" -eq 0
check "gdbus Wake with a MAC: its packet" test "$(cat "$WORK/mac.packets")" = "$(packet_hex 02:00:00:00:00:99)"

packets group 2 rzcall WakeGroup s lab
check "WakeGroup: a packet for each member" \
    test "$(sort "$WORK/group.packets")" = "$(printf '%s\n%s' "$(packet_hex 02:00:00:00:00:05)" "$(packet_hex 02:00:00:00:00:06)")"

# --- the desktops' searches
check "GNOME: the name's start finds it" \
    test "$(gdbus call --session --dest org.rouzel.Rouzel --object-path /org/rouzel/Rouzel/SearchProvider \
        --method org.gnome.Shell.SearchProvider2.GetInitialResultSet "['wake', 'off']")" = "(['Office'],)"
check "GNOME: nothing for another name" \
    test "$(gdbus call --session --dest org.rouzel.Rouzel --object-path /org/rouzel/Rouzel/SearchProvider \
        --method org.gnome.Shell.SearchProvider2.GetInitialResultSet "['kitchen']")" = "(@as [],)"
metas=$(gdbus call --session --dest org.rouzel.Rouzel --object-path /org/rouzel/Rouzel/SearchProvider \
    --method org.gnome.Shell.SearchProvider2.GetResultMetas "['Office', 'Nobody']")
echo "$metas"
check "GNOME: the result says Wake NAME and the state" \
    grep -q "'name': <'Wake Office'>" <<<"$metas"
check "GNOME: the state in words" grep -Eq "'description': <'(Up since|Woken at) " <<<"$metas"
check "GNOME: one result only for the known name" test "$(grep -o "'id'" <<<"$metas" | wc -l)" -eq 1
packets gnome 1 gdbus call --session --dest org.rouzel.Rouzel --object-path /org/rouzel/Rouzel/SearchProvider \
    --method org.gnome.Shell.SearchProvider2.ActivateResult Office "['off']" 0
check "GNOME: activating the result wakes it" test "$(cat "$WORK/gnome.packets")" = "$(packet_hex 02:00:00:00:00:05)"

matches=$(gdbus call --session --dest org.rouzel.Rouzel --object-path /org/rouzel/Rouzel/KRunner \
    --method org.kde.krunner1.Match "wake print")
echo "$matches"
check "KRunner: the match" grep -q "^(\[('Printer', 'Wake Printer', 'org.rouzel.Rouzel', 30, 0.8" <<<"$matches"
packets krunner 1 gdbus call --session --dest org.rouzel.Rouzel --object-path /org/rouzel/Rouzel/KRunner \
    --method org.kde.krunner1.Run Printer ''
check "KRunner: running the match wakes it" test "$(cat "$WORK/krunner.packets")" = "$(packet_hex 02:00:00:00:00:06)"

# --- malformed calls: an error each, nothing sent, nothing changed
RECEIVER_MS=1500 packets type 1 rzcall Wake i 3
check "wrong type: refused" grep -q "No such method 'Wake'" "$WORK/type.reply"
check "wrong type: nothing sent" test ! -s "$WORK/type.packets"
RECEIVER_MS=1500 packets unknown 1 rzcall Wake s Kitchen
check "unknown favourite: the window's text" \
    test "$(cat "$WORK/unknown.reply")" = "Call failed: No favourite is named \"Kitchen\" in $dir/Favourites.ini."
check "unknown favourite: nothing sent" test ! -s "$WORK/unknown.packets"
RECEIVER_MS=1500 packets huge 1 "$CALL" 1048576
check "a 1 MB name: refused as invalid" grep -qx org.rouzel.Rouzel1.Error.InvalidArgs "$WORK/huge.reply"
check "a 1 MB name: nothing sent" test ! -s "$WORK/huge.packets"
check "Sleep: not supported yet" bash -c "busctl --user call org.rouzel.Rouzel /org/rouzel/Rouzel org.rouzel.Rouzel1 \
    Sleep s Office 2>&1 | grep -qx 'Call failed: Rouzel cannot put a machine to sleep yet.'"
check "Shutdown without a destination: the window's text" bash -c "busctl --user call org.rouzel.Rouzel \
    /org/rouzel/Rouzel org.rouzel.Rouzel1 Shutdown s Printer 2>&1 | grep -q 'Printer has no shutdown destination'"
check "WakeGroup of no favourite: refused" bash -c "! busctl --user call org.rouzel.Rouzel /org/rouzel/Rouzel \
    org.rouzel.Rouzel1 WakeGroup s Kitchen"
check "the favourites file is as it was" cmp -s "$dir/Favourites.ini" "$WORK/favourites.before"
check "the program still runs" kill -0 "$pid"

# --- the session bus alone
check "nothing on the other bus" bash -c "! busctl --address='$DBUS_SYSTEM_BUS_ADDRESS' list | grep -q org.rouzel"
if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups \
        busctl --address="$DBUS_SESSION_BUS_ADDRESS" call org.rouzel.Rouzel /org/rouzel/Rouzel \
        org.rouzel.Rouzel1 Wake s Office >"$WORK/other.out" 2>&1 && rc=0 || rc=$?
    check "another user cannot reach it" test "$rc" -ne 0
fi

# --- a second window of its own waits in line for the name, and gets it
"$dir/rouzel" -new-instance 2>/dev/null &
second=$!
at_exit "kill $second 2>/dev/null"
for _ in $(seq 100); do
    rz call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus ListQueuedOwners s org.rouzel.Rouzel \
        2>/dev/null | grep -q '^as 2 ' && break
    sleep 0.1
done
check "a second window waits in line" \
    bash -c "busctl --user call org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus ListQueuedOwners \
        s org.rouzel.Rouzel | grep -q '^as 2 '"
check "the first keeps the name meanwhile" test "$(owner)" = "$pid"
kill "$pid" 2>/dev/null || true
for _ in $(seq 100); do [ "$(owner)" = "$second" ] && break; sleep 0.1; done
check "the second has it once the first ended" test "$(owner)" = "$second"

# --- ended, then called again: started again, and it answers in its language
kill "$second" 2>/dev/null || true
for _ in $(seq 100); do [ -z "$(owner)" ] && break; sleep 0.1; done
check "the name goes with the program" test -z "$(owner)"
printf '[settings]\nlanguage=de\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"
rzcall Wake s Kitchen >"$WORK/german.reply" 2>&1 || true
check "started again: refusals in the window's language" \
    test "$(cat "$WORK/german.reply")" = "Call failed: In $dir/Favourites.ini heißt kein Favorit „Kitchen“."
pid=$(owner)
[ -n "$pid" ] && at_exit "kill $pid 2>/dev/null"
check "GNOME: a search taken on in the program is answered" gdbus call --session --dest org.rouzel.Rouzel \
    --object-path /org/rouzel/Rouzel/SearchProvider --method org.gnome.Shell.SearchProvider2.LaunchSearch "['off']" 0
finish
