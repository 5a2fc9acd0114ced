#!/usr/bin/env bash
# The system layout, staged with DESTDIR as a package build does: the files
# where the desktop looks for them, nothing written outside the stage, and the
# program runs from the staged tree with its catalogs and window module.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
require_private_network
require_tools desktop-file-validate appstreamcli file zgrep

stage="$WORK/stage"
usr="$stage/usr"
mkdir -p "$WORK/home"
HOME="$WORK/home" XDG_DATA_HOME='' DESTDIR="$stage" cmake --install "$BUILD" --prefix /usr >"$WORK/install.log"

for f in "${SYSTEM_LAYOUT_FILES[@]}"; do
    check "installed: $f" test -f "$usr/$f"
done
check "nothing else in the prefix" test "$(find "$usr" -mindepth 1 -maxdepth 1 -printf '%f ' | tr ' ' '\n' | sort | tr '\n' ' ')" = "bin lib share "
check "no marker: the settings are the user's" test ! -e "$usr/bin/.portable"
check "nothing written into the home folder" test -z "$(ls -A "$WORK/home")"
# The manifest names the files without DESTDIR.
check "every installed file under the prefix" test -z "$(grep -v '^/usr/' "$BUILD/install_manifest.txt" || true)"
check "the stage holds exactly the installed files" \
    test "$(sed "s|^|$stage|" "$BUILD/install_manifest.txt" | sort)" = "$(find "$stage" -type f | sort)"
for size in 16 32 48 64 128 256; do
    check "icon ${size}x$size has that size" \
        grep -q "PNG image data, $size x $size" <(file "$usr/share/icons/hicolor/${size}x$size/apps/$id.png")
done

entry="$usr/share/applications/$id.desktop"
for line in Exec=rouzel Icon=$id StartupWMClass=Rouzel Type=Application; do
    check "desktop entry: $line" grep -qx "$line" "$entry"
done
check "desktop entry is valid" desktop-file-validate "$entry"
metainfo="$usr/share/metainfo/$id.metainfo.xml"
check "metainfo names the desktop entry" grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"
check "metainfo has a screenshot" grep -q '<image>https://.*\.png</image>' "$metainfo"
check "metainfo names the licence" grep -q "<project_license>GPL-3.0-or-later</project_license>" "$metainfo"
check "metainfo is valid" appstreamcli validate --no-net "$metainfo" >"$WORK/appstream.log"
check "man page declares itself" zgrep -q '^\.TH ROUZEL 1' "$usr/share/man/man1/rouzel.1.gz"
# Other programs: the bus starts the installed program, by its final path.
check "bus service starts the installed program in the tray" \
    grep -qx 'Exec=/usr/bin/rouzel -tray' "$usr/share/dbus-1/services/$id.service"
check "bus service names its bus name" grep -qx "Name=$id" "$usr/share/dbus-1/services/$id.service"
check "search provider names the desktop entry and the object" \
    grep -qx "DesktopId=$id.desktop" "$usr/share/gnome-shell/search-providers/$id.search-provider.ini"
check "KRunner plugin names the bus name and the object" \
    grep -qx "X-Plasma-DBusRunner-Path=/org/rouzel/Rouzel/KRunner" "$usr/share/krunner/dbusplugins/$id.desktop"

# The staged program: catalogs from share/rouzel. Its settings beside it make
# this folder the one in use under either folder rule.
printf '[settings]\nhost=127.0.0.1\nport=47014\nlanguage=es\nboundIp=192.0.2.1\n' >"$usr/bin/settings.ini"
"$usr/bin/rouzel" -silent -mac 00:11:22:33:44:66 2>"$WORK/es.err" && rc=0 || rc=$?
check "staged program: exit 1 on the bind failure" test "$rc" -eq 1
check "staged program finds its catalogs" grep -q '^rouzel: No se pudo enlazar el socket' "$WORK/es.err"
rm "$usr/bin/settings.ini"

# The window module from lib/rouzel: the running program has it mapped.
HOME="$WORK/home" QT_QPA_PLATFORM=offscreen "$usr/bin/rouzel" >"$WORK/window.out" 2>&1 &
pid=$!
loaded=""
for _ in $(seq 150); do
    if grep -q "$usr/lib/rouzel/librouzel_gui.so" "/proc/$pid/maps" 2>/dev/null; then loaded=yes; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[ -n "$loaded" ] || cat "$WORK/window.out"
check "staged program loads its window module" test -n "$loaded"
finish
