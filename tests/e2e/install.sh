#!/usr/bin/env bash
# The portable layout, installed into a folder the user chooses: the program
# runs from there, keeps its settings there, and finds its catalogs there.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
require_tools desktop-file-validate

prefix="$WORK/My Rouzel"
mkdir -p "$WORK/home"
HOME="$WORK/home" XDG_DATA_HOME='' cmake --install "$BUILD" --component portable --prefix "$prefix" >"$WORK/install.log"
for f in rouzel librouzel_core.so librouzel_gui.so locale/de/LC_MESSAGES/default.mo locale/es/LC_MESSAGES/default.mo \
    .portable rouzel.desktop rouzel.png; do
    check "installed: $f" test -e "$prefix/$f"
done
check "nothing written into the home folder" test -z "$(ls -A "$WORK/home")"
check "menu entry names the installed program" grep -qx "Exec=\"$prefix/rouzel\"" "$prefix/rouzel.desktop"
check "menu entry names the installed icon" grep -qx "Icon=$prefix/rouzel.png" "$prefix/rouzel.desktop"
check "menu entry is valid" desktop-file-validate "$prefix/rouzel.desktop"

# A staged install keeps DESTDIR once: the icon and entry land under it, and
# the entry names the final folder.
DESTDIR="$WORK/stage" cmake --install "$BUILD" --component portable --prefix /opt/rouzel >"$WORK/stage.log"
check "staged: icon under DESTDIR once" test -f "$WORK/stage/opt/rouzel/rouzel.png"
check "staged: nothing under DESTDIR twice" test ! -e "$WORK/stage$WORK/stage"
check "staged: entry names the final folder" grep -qx 'Exec="/opt/rouzel/rouzel"' "$WORK/stage/opt/rouzel/rouzel.desktop"

printf '[settings]\nhost=127.0.0.1\nport=47013\nlanguage=de\n' >"$prefix/settings.ini"
start_receiver 127.0.0.1 47013 1 "$WORK/inst.out"
"$prefix/rouzel" -silent -mac 00:11:22:33:44:66 2>"$WORK/inst.err" && rc=0 || rc=$?
wait "$RECEIVER_PID" || true
check "installed program wakes: exit 0" test "$rc" -eq 0
check "installed program wakes: packet" test "$(grep -v ready "$WORK/inst.out")" = "$(packet_hex 00:11:22:33:44:66)"
# The socket texts' message ids are German, so only another language shows
# that the catalogs were found.
for language in es en; do
    printf '[settings]\nhost=127.0.0.1\nport=47013\nlanguage=%s\nboundIp=192.0.2.1\n' "$language" >"$prefix/settings.ini"
    "$prefix/rouzel" -silent -mac 00:11:22:33:44:66 2>"$WORK/inst-$language.err" && rc=0 || rc=$?
    check "installed program finds its catalogs ($language): exit 1" test "$rc" -eq 1
done
check "installed program finds its catalogs (es)" grep -q '^rouzel: No se pudo enlazar el socket' "$WORK/inst-es.err"
check "installed program finds its catalogs (en)" grep -q '^rouzel: Could not bind socket' "$WORK/inst-en.err"
finish
