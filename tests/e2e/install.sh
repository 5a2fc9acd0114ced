#!/usr/bin/env bash
# A portable install into a folder the user chooses: the program runs from
# there, keeps its settings there, and the menus get a desktop entry.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

prefix="$WORK/My Rouzel"
ROUZEL_DESKTOP_DATA_DIR="$WORK/xdg" cmake --install "$BUILD" --prefix "$prefix" >"$WORK/install.log"
for f in rouzel librouzel_core.so librouzel_gui.so locale/de/LC_MESSAGES/default.mo rouzel.desktop rouzel.png; do
    check "installed: $f" test -e "$prefix/$f"
done
check "menu entry installed" cmp -s "$prefix/rouzel.desktop" "$WORK/xdg/applications/rouzel.desktop"
check "menu entry names the installed program" grep -qx "Exec=\"$prefix/rouzel\"" "$prefix/rouzel.desktop"
if command -v desktop-file-validate >/dev/null; then
    check "menu entry is valid" desktop-file-validate "$prefix/rouzel.desktop"
fi

printf '[settings]\nhost=127.0.0.1\nport=47013\nlanguage=de\n' >"$prefix/settings.ini"
start_receiver 127.0.0.1 47013 1 "$WORK/inst.out"
"$prefix/rouzel" -silent -mac 00:11:22:33:44:66 2>"$WORK/inst.err" && rc=0 || rc=$?
wait "$RECEIVER_PID" || true
check "installed program wakes: exit 0" test "$rc" -eq 0
check "installed program wakes: packet" test "$(grep -v ready "$WORK/inst.out")" = "$(packet_hex 00:11:22:33:44:66)"
printf '[settings]\nhost=127.0.0.1\nport=47013\nlanguage=de\nboundIp=192.0.2.1\n' >"$prefix/settings.ini"
"$prefix/rouzel" -silent -mac 00:11:22:33:44:66 2>"$WORK/inst.err" && rc=0 || rc=$?
check "installed program finds its catalogs" grep -q '^rouzel: Socket konnte nicht gebunden werden' "$WORK/inst.err"
finish
