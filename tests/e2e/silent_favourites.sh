#!/usr/bin/env bash
# Silent starts that wake favourites, against a receiver on 127.0.0.1.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

dir=$(make_program_dir fav)
port=47019
printf '[settings]\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"

# run_silent NAME COUNT ARGS...: rouzel -silent ARGS, see run_with_receiver.
run_silent() { run_with_receiver "$1" "$2" -silent "${@:3}"; }

# 1,000 favourites, written in reverse name order; -fav * wakes them all in name order.
for i in $(seq 999 -1 0); do
    printf '[Machine %04d]\nMAC=00:00:00:00:%02X:%02X\nSendOnStart=0\nSendOnSchedule=0\nSchedule=00:00:00\n' \
        "$i" $((i / 256)) $((i % 256))
done >"$dir/Favourites.ini"
cp "$dir/Favourites.ini" "$WORK/favourites.before"
for i in $(seq 0 999); do
    printf -v mac '00000000%02X%02X' $((i / 256)) $((i % 256))
    line=FFFFFFFFFFFF
    for _ in {1..16}; do line+=$mac; done
    echo "$line"
done >"$WORK/all.expected"
start=$(date +%s%N)
run_silent all 1000 -fav '*'
echo "rouzel -silent -fav * over 1,000 favourites: $((($(date +%s%N) - start) / 1000000)) ms (receiver included)"
check "-fav * over 1,000 favourites exits 0" test "$rc" -eq 0
check "-fav * prints nothing" test ! -s "$WORK/all.stderr" -a ! -s "$WORK/all.stdout"
check "1,000 datagrams arrive" test "$(wc -l <"$WORK/all.packets")" -eq 1000
check "one packet per favourite, in name order" cmp -s "$WORK/all.packets" "$WORK/all.expected"
check "a silent start writes no favourites file" cmp -s "$dir/Favourites.ini" "$WORK/favourites.before"
check "and no backup" test ! -e "$dir/Favourites.ini.bak"

# Start-up sends in name order, then -mac, then the favourites -fav names.
cat >"$dir/Favourites.ini" <<'EOF'
[gamma]
MAC=00:00:00:00:00:03
SendOnStart=0
[beta]
MAC=00:00:00:00:00:02
SendOnStart=1
[Office]
MAC=00:00:00:00:00:04
SendOnStart=0
[Alpha]
MAC=00:00:00:00:00:01
SendOnStart=0x1
[Office PC]
MAC=00:00:00:00:00:05
EOF
run_silent start 2
check "-silent exits 0" test "$rc" -eq 0
check "-silent wakes the marked favourites in name order" test "$(cat "$WORK/start.packets")" = \
    "$(packet_hex 00:00:00:00:00:01; packet_hex 00:00:00:00:00:02)"

run_silent mac 3 -mac 00:11:22:33:44:55
check "-silent -mac exits 0" test "$rc" -eq 0
check "-mac comes after the start-up sends" test "$(cat "$WORK/mac.packets")" = \
    "$(packet_hex 00:00:00:00:00:01; packet_hex 00:00:00:00:00:02; packet_hex 00:11:22:33:44:55)"

run_silent fav 3 -fav OFFICE
check "-silent -fav exits 0" test "$rc" -eq 0
check "-fav matches the name with ASCII case folded, nothing else" test "$(cat "$WORK/fav.packets")" = \
    "$(packet_hex 00:00:00:00:00:01; packet_hex 00:00:00:00:00:02; packet_hex 00:00:00:00:00:04)"

# A -fav that wakes nothing is a failure: the start-up sends still go out.
run_silent nobody 3 -fav Nobody
check "-fav matching nothing exits 1" test "$rc" -eq 1
check "-fav matching nothing says so" test "$(cat "$WORK/nobody.stderr")" = \
    "rouzel: No favourite is named \"Nobody\" in $dir/Favourites.ini."
check "only the start-up sends went out" test "$(cat "$WORK/nobody.packets")" = \
    "$(packet_hex 00:00:00:00:00:01; packet_hex 00:00:00:00:00:02)"
printf '[settings]\nlanguage=de\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"
run_silent nobody_de 3 -fav Nobody
check "-fav matching nothing, in German" test "$(cat "$WORK/nobody_de.stderr")" = \
    "rouzel: In $dir/Favourites.ini heißt kein Favorit „Nobody“."
printf '[settings]\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"
: >"$dir/Favourites.ini"
run_silent none 1 -fav '*'
check "-fav * with no favourites exits 1" test "$rc" -eq 1
check "-fav * with no favourites says so" test "$(cat "$WORK/none.stderr")" = \
    "rouzel: No favourites are stored in $dir/Favourites.ini."

# A favourite the packet builder refuses stops the start-up there.
cat >"$dir/Favourites.ini" <<'EOF'
[a]
MAC=00:00:00:00:00:01
SendOnStart=1
[b]
MAC=00-00-00-00-00-02
SendOnStart=1
[c]
MAC=00:00:00:00:00:03
SendOnStart=1
EOF
run_silent builder 3 -fav '*'
check "builder error exits 1" test "$rc" -eq 1
check "builder error message with full stop" test "$(cat "$WORK/builder.stderr")" = \
    "rouzel: MAC address string must be 12 characters long after cleaning."
check "the favourites before it were sent, none after" test "$(cat "$WORK/builder.packets")" = \
    "$(packet_hex 00:00:00:00:00:01)"

# A faulty favourites file: its message, exit 1, nothing sent, nothing written.
printf '[first]\nMAC=00:00:00:00:00:01\nSendOnStart=1\n[second]\nSendOnStart=1\n' >"$dir/Favourites.ini"
cp "$dir/Favourites.ini" "$WORK/faulty.before"
run_silent faulty 1 -fav '*'
check "faulty file exits 1" test "$rc" -eq 1
check "faulty file message as it is" test "$(cat "$WORK/faulty.stderr")" = "rouzel: MAC address must contain 17 characters!"
check "nothing sent" test ! -s "$WORK/faulty.packets"
check "the faulty file is left as it was" cmp -s "$dir/Favourites.ini" "$WORK/faulty.before"
finish
