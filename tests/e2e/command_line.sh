#!/usr/bin/env bash
# The program as a command-line tool: --help and --version, the "rouzel: "
# form of every message, and a start that needs a window where none can open.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM XDG_CONFIG_HOME
export LANG=C.UTF-8
require_tools Xvfb

dir=$(make_program_dir cli)
cp "$BUILD"/librouzel_gui.so* "$dir/" 2>/dev/null || true
port=47031
# A favourite woken at every start, so a start that sends anything is seen.
printf '[settings]\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"
printf '[Office]\nMAC=00:00:00:00:00:01\nSendOnStart=1\n' >"$dir/Favourites.ini"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
no_gui_library() { ! grep -qE 'libQt6(Gui|Widgets)|librouzel_gui' "$1"; }

# An X display number with no server: no socket file, and the abstract name
# lives in this test's own network namespace.
xdisplay=4711
while [ -e "/tmp/.X11-unix/X$xdisplay" ] || [ -e "/tmp/.X$xdisplay-lock" ]; do xdisplay=$((xdisplay + 1)); done

for switch in --help -h --version; do
    run_with_receiver "info$switch" 1 -mac 00:11:22:33:44:55 "$switch"
    check "$switch: exit 0 without a display" test "$rc" -eq 0
    check "$switch: nothing on standard error" test ! -s "$WORK/info$switch.stderr"
    check "$switch: sends nothing" test ! -s "$WORK/info$switch.packets"
done
check "--version: name and version" test "$(cat "$WORK/info--version.stdout")" = "Rouzel $version"
check "--help: the usage line" grep -q '^Usage: rouzel \[-silent\] \[-mac MAC | -fav NAME\] \[-wait SECONDS\]$' "$WORK/info--help.stdout"
for word in -silent -mac -fav -wait -scan 'Exit status'; do
    check "--help explains $word" grep -q -e "$word" "$WORK/info--help.stdout"
done
check "--help names the folder in use" grep -qF "are in $dir/" "$WORK/info--help.stdout"
check "-h is --help" cmp -s "$WORK/info--help.stdout" "$WORK/info-h.stdout"
LD_DEBUG=files "$dir/rouzel" --help >/dev/null 2>"$WORK/help.libs"
check "--help loads no window module" no_gui_library "$WORK/help.libs"
DISPLAY=:$xdisplay "$dir/rouzel" --version >/dev/null 2>&1 && rc=0 || rc=$?
check "--version with a display that does not answer: exit 0" test "$rc" -eq 0

# The usage text in the stored language.
for lang in de:Aufruf es:Uso en:Usage; do
    printf '[settings]\nlanguage=%s\n' "${lang%%:*}" >"$dir/settings.ini"
    "$dir/rouzel" --help >"$WORK/help.lang"
    check "--help in ${lang%%:*}" grep -q "^${lang#*:}: rouzel" "$WORK/help.lang"
    check "--help in ${lang%%:*} names the folder" grep -qF " $dir/" "$WORK/help.lang"
done
printf '[settings]\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"

# No display: a clear message instead of Qt's abort, and nothing sent.
run_with_receiver nodisplay 1 -mac 00:11:22:33:44:55
check "no display: exit 1" test "$rc" -eq 1
check "no display: the cause and the way out" test "$(cat "$WORK/nodisplay.stderr")" = \
"rouzel: No window can be opened: neither DISPLAY nor WAYLAND_DISPLAY is set.
rouzel: Without a display, -silent wakes machines: rouzel -silent -mac 00:11:22:33:44:55"
check "no display: nothing sent" test ! -s "$WORK/nodisplay.packets"
LD_DEBUG=files "$dir/rouzel" 2>"$WORK/nodisplay.libs" || true
check "no display: the window module is not loaded" no_gui_library "$WORK/nodisplay.libs"

for display in ":$xdisplay" ":$xdisplay.0" "unix:$xdisplay" "127.0.0.1:$xdisplay"; do
    DISPLAY=$display run_with_receiver deaddisplay 1
    check "DISPLAY=$display without a server: exit 1" test "$rc" -eq 1
    check "DISPLAY=$display without a server: names it" test "$(head -n 1 "$WORK/deaddisplay.stderr")" = \
        "rouzel: No window can be opened: the X display $display does not answer."
done
printf '[settings]\nlanguage=de\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"
DISPLAY=:$xdisplay "$dir/rouzel" 2>"$WORK/dead.de" && rc=0 || rc=$?
check "the message in the stored language" grep -qx "rouzel: Es kann kein Fenster geöffnet werden: .*:$xdisplay.*" \
    "$WORK/dead.de"
printf '[settings]\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"

# A misspelt switch is refused before anything is sent; the long forms are
# the switches themselves.
for args in "-silent -fac Office" "--fav Office -wiat 5" "-fav Office -wiat 5" "-silent -mac=00:11:22:33:44:55"; do
    # shellcheck disable=SC2086
    run_with_receiver unknown 1 $args
    bad=$(for a in $args; do case ${a,,} in -silent|-fav|--fav|office|5) ;; *) echo "$a"; break ;; esac; done)
    check "$args: exit 1" test "$rc" -eq 1
    check "$args: names the switch, then the way to help" test "$(cat "$WORK/unknown.stderr")" = \
"rouzel: unknown option '$bad'
rouzel: Try 'rouzel --help' for more information."
    check "$args: nothing sent" test ! -s "$WORK/unknown.packets"
done
printf '[settings]\nlanguage=de\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"
"$dir/rouzel" -silent -fac Office 2>"$WORK/unknown.de" && rc=0 || rc=$?
check "unknown option in the stored language" grep -qx "rouzel: unbekannte Option '-fac'" "$WORK/unknown.de"
printf '[settings]\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"
run_with_receiver long 2 --SILENT --mac 00:11:22:33:44:55
check "--silent --mac: exit 0 without a display" test "$rc" -eq 0
check "--silent --mac: the favourite, then the address" test "$(cat "$WORK/long.packets")" = \
    "$(packet_hex 00:00:00:00:00:01; packet_hex 00:11:22:33:44:55)"
run_with_receiver longfav 2 --silent --FAV Office
check "--silent --fav: exit 0 without a display" test "$rc" -eq 0
check "--silent --fav: sent on start, then named" test "$(cat "$WORK/longfav.packets")" = \
    "$(packet_hex 00:00:00:00:00:01; packet_hex 00:00:00:00:00:01)"

# An argument nobody reads, a switch without its value or with a bad one, and
# a switch that would be ignored beside another: refused with what is wrong
# before anything is sent, not even the favourite woken at every start.
hint="rouzel: Try 'rouzel --help' for more information."
refused() {  # refused EXPECTED-STDERR ARGS...
    local expected=$1; shift
    run_with_receiver refused 1 "$@"
    check "$*: exit 1" test "$rc" -eq 1
    [ "$(cat "$WORK/refused.stderr")" = "$expected" ] || cat "$WORK/refused.stderr"
    check "$*: says what is wrong" test "$(cat "$WORK/refused.stderr")" = "$expected"
    check "$*: nothing sent" test ! -s "$WORK/refused.packets"
}
refused "rouzel: unexpected argument '00:11:22:33:44:55'
$hint" -silent 00:11:22:33:44:55
refused "rouzel: unexpected argument 'Home'
$hint" -silent -fav Office Home
refused "rouzel: -mac and -fav cannot be combined" -silent -mac 00:11:22:33:44:55 -fav Office
refused "rouzel: -mac needs an address" -silent -mac
refused "rouzel: -mac needs an address" -mac -silent
refused "rouzel: -fav needs a name" -silent -fav
refused "rouzel: -wait needs a number of seconds" -silent -fav Office -wait abc
refused "rouzel: -wait needs a number of seconds" -fav Office -wait -3
refused "rouzel: -wait needs a number of seconds" -fav Office -wait
refused "rouzel: -port works only with -mac" -silent -fav Office -port 70000
refused "rouzel: -host works only with -mac" -silent -fav Office -host 127.0.0.1
refused "rouzel: -port needs a number from 0 to 65535" -silent -mac 00:11:22:33:44:55 -port 70000
refused "rouzel: MAC address string must be 12 characters long after cleaning." -silent -mac 00-11-22-33-44-55
refused "rouzel: -scan and -mac cannot be combined" -scan -mac 00:11:22:33:44:55
refused "rouzel: -shutdown needs -fav NAME" -shutdown
refused "rouzel: -tray and -silent cannot be combined" -tray -silent
printf '[settings]\nlanguage=de\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"
refused "rouzel: -mac und -fav lassen sich nicht zusammen angeben" -silent -fav Office -mac 00:11:22:33:44:55
refused "rouzel: unerwartetes Argument 'Office'
rouzel: »rouzel --help« liefert weitere Informationen." -silent Office
printf '[settings]\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"
run_with_receiver stylevalue 1 -style -silent
check "a Qt option's value is not refused, a switch there still acts" test "$rc" -eq 0

# A full disk or a closed pipe on standard output is a failure.
for switch in --version --help; do
    "$dir/rouzel" "$switch" >/dev/full 2>"$WORK/full.err" && rc=0 || rc=$?
    check "$switch >/dev/full: exit 1" test "$rc" -eq 1
    check "$switch >/dev/full: says so" grep -q '^rouzel: Could not write to standard output: No space left on device$' \
        "$WORK/full.err"
done

# Wayland: the socket is asked as X's is, and the platform plugin must be
# there; Qt aborted on both before.
mkdir -p "$WORK/run"
chmod 700 "$WORK/run"
export XDG_RUNTIME_DIR="$WORK/run"
dead_wayland="rouzel: No window can be opened: the Wayland display nowhere does not answer."
hint="rouzel: Without a display, -silent wakes machines: rouzel -silent -mac 00:11:22:33:44:55"
wayland_case() {  # wayland_case NAME EXPECTED-STDERR ENV... -- ARGS...
    local name=$1 expected=$2; shift 2
    local envs=()
    while [ "$1" != -- ]; do envs+=("$1"); shift; done
    shift
    start_receiver 127.0.0.1 "$port" 1 "$WORK/wl.out"
    env -u DISPLAY "${envs[@]}" "$dir/rouzel" "$@" >/dev/null 2>"$WORK/wl.err" && rc=0 || rc=$?
    wait "$RECEIVER_PID" || true
    check "$name: exit 1, no abort" test "$rc" -eq 1
    [ "$(cat "$WORK/wl.err")" = "$expected" ] || cat "$WORK/wl.err"
    check "$name: the cause" test "$(cat "$WORK/wl.err")" = "$expected"
    check "$name: nothing sent" test -z "$(grep -v ready "$WORK/wl.out")"
}
wayland_case "WAYLAND_DISPLAY=nowhere" "$dead_wayland
$hint" WAYLAND_DISPLAY=nowhere --
wayland_case "WAYLAND_DISPLAY=nowhere -mac" "$dead_wayland
$hint" WAYLAND_DISPLAY=nowhere -- -mac 00:11:22:33:44:55
wayland_case "QT_QPA_PLATFORM=wayland" "$dead_wayland
$hint" QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=nowhere --
wayland_case "QT_QPA_PLATFORM=bogus" "rouzel: No window can be opened: Qt has no platform plugin named bogus.
$hint" QT_QPA_PLATFORM=bogus WAYLAND_DISPLAY=nowhere --
wayland_case "WAYLAND_DISPLAY=nowhere, X display dead" "$dead_wayland
rouzel: No window can be opened: the X display :$xdisplay does not answer.
$hint" WAYLAND_DISPLAY=nowhere DISPLAY=:$xdisplay --
: >"$dir/Favourites.ini"
wayland_case "-silent with a bad MAC: the MAC's message" \
    "rouzel: MAC address is empty or contains illegal characters after cleaning." WAYLAND_DISPLAY=nowhere -- \
    -silent -mac zz:11:22:33:44:55
LD_DEBUG=files env -u DISPLAY WAYLAND_DISPLAY=nowhere "$dir/rouzel" 2>"$WORK/wl.libs" || true
check "dead Wayland display: the window module is not loaded" no_gui_library "$WORK/wl.libs"
printf '[Office]\nMAC=00:00:00:00:00:01\nSendOnStart=1\n' >"$dir/Favourites.ini"

# A silent start whose favourites file is faulty, with a display that does
# not answer: the file's message, exit 1 (Qt aborted here before).
printf '[first]\nMAC=00:00:00:00:00:01\nSendOnStart=1\n[second]\nSendOnStart=1\n' >"$dir/Favourites.ini"
DISPLAY=:$xdisplay run_with_receiver faulty 1 -silent
check "faulty file, dead display: exit 1" test "$rc" -eq 1
check "faulty file, dead display: the file's message" test "$(cat "$WORK/faulty.stderr")" = \
    "rouzel: MAC address must contain 17 characters!"

# A transport error, then a step that fails: both, in that order.
printf '[settings]\nhost=127.0.0.1\nport=%s\nboundIp=192.0.2.1\n' "$port" >"$dir/settings.ini"
# The last favourite's separators pass its check but not the packet's.
printf '[A]\nMAC=00:00:00:00:00:01\nSendOnStart=1\n[B]\nMAC=00:00:00:00:00:02\nSendOnStart=1\n%b' \
    '[C]\nMAC=00-00-00-00-00-03\nSendOnStart=1\n' >"$dir/Favourites.ini"
run_with_receiver earlier 1 -silent
check "earlier transport errors: exit 1" test "$rc" -eq 1
check "earlier transport errors, then the failure" test "$(cat "$WORK/earlier.stderr")" = \
"rouzel: Could not bind socket. Address and port are already in use.
rouzel: Could not bind socket. Address and port are already in use.
rouzel: MAC address string must be 12 characters long after cleaning."

# With a display that answers, a start opens its window and sends.
Xvfb -displayfd 5 -nolisten tcp -screen 0 800x600x24 5>"$WORK/xvfb.number" >/dev/null 2>&1 &
xvfb=$!
number=""
for _ in $(seq 100); do number=$(cat "$WORK/xvfb.number"); [ -n "$number" ] && break; sleep 0.05; done
if [ -n "$number" ]; then
    printf '[settings]\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"
    : >"$dir/Favourites.ini"
    # window_sends LABEL MAC [VARIABLE=VALUE...]: a windowed start with
    # -mac sends it and its window stays open. A window takes longer to come
    # up than a silent start, the more so on a loaded machine.
    window_sends() {
        local label=$1 mac=$2 out=$WORK/window-$2.out
        shift 2
        RECEIVER_MS=5000 start_receiver 127.0.0.1 "$port" 1 "$out"
        env "$@" "$dir/rouzel" -mac "$mac" 2>"$out.err" &
        pid=$!
        wait "$RECEIVER_PID" || true
        check "$label: the start sends" test "$(grep -v ready "$out")" = "$(packet_hex "$mac")"
        sleep 0.3
        check "$label: the window stays open" kill -0 "$pid"
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    }
    window_sends "an answering X display" 00:11:22:33:44:55 DISPLAY=:$number
    # As Qt does, X is taken when the Wayland display does not answer.
    window_sends "Wayland display dead, X answers" 00:11:22:33:44:56 WAYLAND_DISPLAY=nowhere DISPLAY=:$number
fi
check "Xvfb starts (a display that answers)" test -n "$number"
kill "$xvfb" 2>/dev/null || true
wait "$xvfb" 2>/dev/null || true
finish
