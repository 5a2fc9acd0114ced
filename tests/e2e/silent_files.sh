#!/usr/bin/env bash
# The program's files as a user's disk holds them: a stray byte that is not
# UTF-8, things that are not regular files, and the signal of a file-size limit.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

dir=$(make_program_dir stray)
port=47031
printf '[settings]\nhost=127.0.0.1\nport=%s\n' "$port" >"$dir/settings.ini"

# One Latin-1 byte in a comment leaves every other line UTF-8.
printf '; caf\xe9\n[B\xc3\xbcro]\nMAC=00:00:00:00:00:0B\n' >"$dir/Favourites.ini"
cp "$dir/Favourites.ini" "$WORK/stray.before"
run_with_receiver stray 1 -silent -fav 'Büro'
check "a stray byte in a comment: -fav Büro exits 0" test "$rc" -eq 0
check "and wakes Büro" cmp -s "$WORK/stray.packets" <(packet_hex 00:00:00:00:00:0B)
check "and leaves the file as it was" cmp -s "$dir/Favourites.ini" "$WORK/stray.before"

# A FIFO, a link to /dev/zero or a folder in place of a file: a message that
# names it and exit 1, at once (a FIFO once hung the start, /dev/zero ran out
# of memory, a folder read as an empty list).
for file in Favourites.ini settings.ini; do
    for kind in fifo zero folder; do
        d=$(make_program_dir "$kind-$file")
        touch "$d/.portable"
        [ "$file" = Favourites.ini ] && printf '[settings]\nhost=127.0.0.1\nport=%s\n' "$port" >"$d/settings.ini"
        case $kind in
            fifo) mkfifo "$d/$file" ;;
            zero) ln -s /dev/zero "$d/$file" ;;
            folder) mkdir "$d/$file" ;;
        esac
        set +e
        timeout 20 "$d/rouzel" -silent >"$WORK/$kind.stdout" 2>"$WORK/$kind.stderr"
        rc=$?
        set -e
        check "$file as a $kind: exit 1" test "$rc" -eq 1
        check "$file as a $kind: the message names it" \
            grep -qF "Unable to read $(realpath "$d")/$file: it is not a regular file." "$WORK/$kind.stderr"
    done
done

# A write past RLIMIT_FSIZE must fail as a refused write, not end the program
# by SIGXFSZ: the running program ignores the signal.
ignores_xfsz() { # PID: bit 25 of the ignored-signal mask
    local mask
    mask=$(awk '/^SigIgn:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
    [ -n "$mask" ] && (((0x$mask >> 24) & 1))
}
inherited=0
ignores_xfsz $$ && inherited=1
check "the test shell itself does not ignore SIGXFSZ" test "$inherited" -eq 0
d=$(make_program_dir xfsz)
cp "$BUILD"/librouzel_gui.so* "$d/"
printf '[settings]\nhost=127.0.0.1\nport=%s\n' "$port" >"$d/settings.ini"
QT_QPA_PLATFORM=offscreen "$d/rouzel" >"$WORK/xfsz.stdout" 2>&1 &
pid=$!
ignored=1
for _ in $(seq 100); do
    if ignores_xfsz "$pid"; then ignored=0; break; fi
    sleep 0.1
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
check "the running program ignores SIGXFSZ" test "$ignored" -eq 0

finish
