# Shared by the end-to-end scripts. Each test gets a program directory of its
# own (a copy of the built program, so /proc/self/exe points into it) and
# sends only inside the private network namespace the test script runs in.
set -euo pipefail
BUILD=${BUILD:?set BUILD to the build directory}
RECEIVER="$BUILD/tests/udp_receiver"
WORK=$(mktemp -d)
trap 'jobs -p | xargs -r kill 2>/dev/null || true; rm -rf "$WORK"' EXIT
failures=0
passes=0

# A fresh program directory: rouzel, its core library and the catalogs, with
# the .portable marker that keeps settings.ini and Favourites.ini beside it.
make_program_dir() {
    local dir="$WORK/$1"
    mkdir -p "$dir"
    cp "$BUILD/rouzel" "$BUILD"/librouzel_core.so* "$dir/"
    touch "$dir/.portable"
    [ -d "$BUILD/locale" ] && cp -r "$BUILD/locale" "$dir/"
    echo "$dir"
}

# start_receiver ADDRESS PORT COUNT OUTFILE [netns]: waits until it listens.
start_receiver() {
    local out=$4
    if [ $# -ge 5 ]; then
        ip netns exec "$5" "$RECEIVER" "$1" "$2" "$3" 1500 >"$out" &
    else
        "$RECEIVER" "$1" "$2" "$3" 1500 >"$out" &
    fi
    RECEIVER_PID=$!
    for _ in $(seq 100); do grep -q ready "$out" 2>/dev/null && return 0; sleep 0.02; done
    echo "receiver did not start"; return 1
}

# run_with_receiver NAME COUNT ARGS...: runs "$dir/rouzel" ARGS while a receiver
# on 127.0.0.1:$port waits for COUNT datagrams; leaves $rc, $WORK/NAME.packets
# (one hex line per datagram), $WORK/NAME.stdout and $WORK/NAME.stderr.
run_with_receiver() {
    local name=$1 count=$2; shift 2
    start_receiver 127.0.0.1 "$port" "$count" "$WORK/$name.out"
    set +e
    "$dir/rouzel" "$@" >"$WORK/$name.stdout" 2>"$WORK/$name.stderr"; rc=$?
    set -e
    wait "$RECEIVER_PID" || true
    grep -v ready "$WORK/$name.out" >"$WORK/$name.packets" || true
}

packet_hex() {  # the expected datagram for a MAC text with colons
    local m=${1//:/}; m=${m^^}
    printf 'FFFFFFFFFFFF'; for _ in $(seq 16); do printf '%s' "$m"; done; echo
}

check() {  # check NAME CONDITION-COMMAND...
    local name=$1; shift
    if "$@"; then passes=$((passes + 1)); echo "PASS: $name"
    else failures=$((failures + 1)); echo "FAIL: $name"; fi
}

finish() {
    echo "$passes passed, $failures failed"
    [ "$failures" -eq 0 ]
}

# The program may send only inside the private network namespace the suite
# makes: its default destination is the broadcast address.
require_private_network() {
    local links
    links=$(ip -o link show | awk -F': ' '{print $2}')
    if [ "$links" != lo ]; then
        echo "refusing to run the program outside a private network namespace (interfaces: ${links//$'\n'/ })"
        exit 1
    fi
}

# The system layout below the prefix, one list for the staged install and the package.
id=org.rouzel.Rouzel
SYSTEM_LAYOUT_FILES=(bin/rouzel lib/rouzel/librouzel_core.so lib/rouzel/librouzel_gui.so
    share/rouzel/locale/{de,en,es}/LC_MESSAGES/default.mo
    share/applications/$id.desktop share/metainfo/$id.metainfo.xml share/man/man1/rouzel.1.gz
    share/doc/rouzel/copyright share/doc/rouzel/changelog.gz
    share/bash-completion/completions/rouzel share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/$id.png
    share/icons/hicolor/scalable/apps/$id.svg)
