# Shared by the end-to-end scripts. Each test gets a program directory of its
# own (a copy of the built program, so /proc/self/exe points into it) and
# sends only inside the private network namespace the test script runs in.
set -euo pipefail
BUILD=${BUILD:?set BUILD to the build directory}
RECEIVER="$BUILD/tests/udp_receiver"
WORK=$(mktemp -d)
failures=0
passes=0

# What a script made and the end of the run takes away again, whatever way
# it ends: first the script's own steps (at_exit), then every job still
# running, the links made in this namespace, the namespaces, and $WORK. The
# suite's later tests want a namespace with loopback alone again.
AT_EXIT=()
MADE_NETNS=()
MADE_LINKS=()
at_exit() { AT_EXIT+=("$1"); }
end_of_run() {
    local status=$? step name left=()
    set +e
    for step in "${AT_EXIT[@]}"; do eval "$step"; done
    jobs -p | xargs -r kill 2>/dev/null
    for name in "${MADE_LINKS[@]}"; do ip link del "$name" 2>/dev/null; done
    for name in "${MADE_NETNS[@]}"; do ip netns del "$name" 2>/dev/null; done
    rm -rf "$WORK"
    # Whatever stays behind would change what the next test finds.
    for name in "${MADE_LINKS[@]}"; do ip link show "$name" >/dev/null 2>&1 && left+=("link $name"); done
    for name in "${MADE_NETNS[@]}"; do [ -e "/run/netns/$name" ] && left+=("namespace $name"); done
    if [ ${#left[@]} -gt 0 ]; then
        echo "FAIL: left behind: ${left[*]}"
        status=1
    fi
    exit "$status"
}
trap end_of_run EXIT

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
        ip netns exec "$5" "$RECEIVER" "$1" "$2" "$3" "${RECEIVER_MS:-1500}" >"$out" &
    else
        "$RECEIVER" "$1" "$2" "$3" "${RECEIVER_MS:-1500}" >"$out" &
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

# require_tools TOOL...: fails the test unless every tool is there; they
# come with scripts/setup-deps.sh test, so a missing one is a fault of the
# machine, never a check to leave out.
require_tools() {
    local tool missing=()
    for tool in "$@"; do command -v "$tool" >/dev/null || missing+=("$tool"); done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "FAIL: missing ${missing[*]} (install with: bash scripts/setup-deps.sh test)"
    exit 1
}

# in_ns NS COMMAND...: runs COMMAND in namespace NS, or here when NS is empty.
in_ns() {
    local ns=$1; shift
    if [ -n "$ns" ]; then ip netns exec "$ns" "$@"; else "$@"; fi
}

# make_netns NAME...: namespaces of the test's own, loopback up, deleted at exit.
make_netns() {
    local ns
    for ns in "$@"; do
        ip netns add "$ns"
        MADE_NETNS+=("$ns")
        ip -n "$ns" link set lo up
    done
}

# Where a link lives: "ip" in namespace NS, or here when NS is empty.
ip_in() {
    local ns=$1; shift
    if [ -n "$ns" ]; then ip -n "$ns" "$@"; else ip "$@"; fi
}

# link_veth NS1 DEV1 ADDRESS1 NS2 DEV2 ADDRESS2 [MAC2]: a veth pair from DEV1
# in NS1 to DEV2 in NS2 (an empty NS: this namespace), both ends up. An
# ADDRESS is what "ip addr add" takes ("10.0.0.1/24 brd +"), empty for none;
# MAC2 is set on DEV2 before it comes up. An end made here is removed at exit
# (the pair with it); a pair between namespaces of ours goes with them.
link_veth() {
    local ns1=$1 dev1=$2 address1=$3 ns2=$4 dev2=$5 address2=$6 mac2=${7:-}
    local peer=()
    if [ -n "$ns2" ]; then peer=(netns "$ns2"); elif [ -n "$ns1" ]; then peer=(netns "/proc/$$/ns/net"); fi
    ip_in "$ns1" link add "$dev1" type veth peer name "$dev2" "${peer[@]}"
    if [ -z "$ns1" ]; then MADE_LINKS+=("$dev1"); elif [ -z "$ns2" ]; then MADE_LINKS+=("$dev2"); fi
    [ -z "$mac2" ] || ip_in "$ns2" link set "$dev2" address "$mac2"
    # shellcheck disable=SC2086 # an address may carry words of its own
    [ -z "$address1" ] || ip_in "$ns1" addr add $address1 dev "$dev1"
    # shellcheck disable=SC2086
    [ -z "$address2" ] || ip_in "$ns2" addr add $address2 dev "$dev2"
    ip_in "$ns1" link set "$dev1" up
    ip_in "$ns2" link set "$dev2" up
}

# make_bridge NS DEV [ADDRESS]: a bridge in NS (empty: here), up, removed at
# exit. Without IPv6, so it sends nothing of its own (router solicitations)
# that a count of the packets on it would see.
make_bridge() {
    local ns=$1 dev=$2 address=${3:-}
    ip_in "$ns" link add "$dev" type bridge
    [ -n "$ns" ] || MADE_LINKS+=("$dev")
    in_ns "$ns" sysctl -qw "net.ipv6.conf.$dev.disable_ipv6=1"
    # shellcheck disable=SC2086
    [ -z "$address" ] || ip_in "$ns" addr add $address dev "$dev"
    ip_in "$ns" link set "$dev" up
}

# The system layout below the prefix, one list for the staged install and the package.
id=org.rouzel.Rouzel
SYSTEM_LAYOUT_FILES=(bin/rouzel lib/rouzel/librouzel_core.so lib/rouzel/librouzel_gui.so
    share/rouzel/locale/{de,en,es}/LC_MESSAGES/default.mo
    share/applications/$id.desktop share/metainfo/$id.metainfo.xml share/man/man1/rouzel.1.gz
    share/doc/rouzel/copyright share/doc/rouzel/changelog.gz
    share/bash-completion/completions/rouzel share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/$id.png
    share/icons/hicolor/scalable/apps/$id.svg
    share/dbus-1/services/$id.service share/gnome-shell/search-providers/$id.search-provider.ini
    share/krunner/dbusplugins/$id.desktop)
