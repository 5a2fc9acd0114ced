#!/usr/bin/env bash
# The Debian package as CPack makes it: the system layout, dependencies found
# by dpkg-shlibdeps, valid desktop data, and a program that runs where the
# package is unpacked, reading its files from the user's configuration folder.
source "$(dirname "$0")/lib.sh"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
require_private_network

(cd "$BUILD" && cpack -G DEB -B "$WORK/package") >"$WORK/cpack.log" 2>&1 || cat "$WORK/cpack.log"
deb=$(find "$WORK/package" -maxdepth 1 -name 'rouzel_*.deb' | head -1)
check "cpack made a .deb" test -f "$deb"
[ -f "$deb" ] || { finish; exit 1; }

depends=$(dpkg-deb -f "$deb" Depends)
version=$(dpkg-deb -f "$deb" Version)
check "dependencies found: Qt" grep -q 'libqt6widgets6' <<<"$depends"
check "dependencies found: the C library" grep -q 'libc6' <<<"$depends"
check "dependencies named: the platform and SVG plugins" grep -q 'qt6-qpa-plugins.*libqt6svg6' <<<"$depends"
check "the private libraries are no dependency" test -z "$(grep -o 'rouzel[^,]*' <<<"$depends" || true)"
check "depends on the condensed font the windows are laid out for" grep -q 'fonts-dejavu-extra' <<<"$depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
check "recommends the Wayland platform plugin and the ssh client" test "$recommends" = "qt6-wayland, openssh-client"
check "no maintainer scripts (no needless ldconfig)" test -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E 'post|pre')"

# Debian's own checker, as a package review runs it: no error, no warning.
lintian --display-info --fail-on error,warning "$deb" >"$WORK/lintian.log" 2>&1 && rc=0 || rc=$?
grep -E '^[EWI]: ' "$WORK/lintian.log" || true
check "lintian: no error or warning" test "$rc" -eq 0
check "package name" test "$(dpkg-deb -f "$deb" Package)" = rouzel

root="$WORK/root"
dpkg-deb -x "$deb" "$root"
usr="$root/usr"
for f in "${SYSTEM_LAYOUT_FILES[@]}"; do
    check "packaged: $f" test -f "$usr/$f"
done
check "only /usr in the package" test "$(ls -A "$root")" = usr
check "the bus starts the packaged program" grep -qx 'Exec=/usr/bin/rouzel -tray' "$usr/share/dbus-1/services/$id.service"
check "no marker in the package" test -z "$(find "$root" -name .portable)"
check "desktop entry is valid" desktop-file-validate "$usr/share/applications/$id.desktop"
check "metainfo is valid" appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml" >"$WORK/appstream.log"
check "copyright: machine-readable, GPL-3+" grep -qx 'License: GPL-3+' "$usr/share/doc/rouzel/copyright"
check "changelog: this version" zgrep -q "^rouzel ($version)" "$usr/share/doc/rouzel/changelog.gz"
check "metainfo: the licence" grep -q '<project_license>GPL-3.0-or-later</project_license>' \
    "$usr/share/metainfo/$id.metainfo.xml"
# Debian's hardening flags: relocations read-only and bound at start, the
# stack protector, and the C library's fortified calls where sizes are known.
for f in bin/rouzel lib/rouzel/librouzel_core.so lib/rouzel/librouzel_gui.so; do
    check "$f: bound at start (bindnow)" grep -q 'FLAGS_1.*NOW' <(readelf -d "$usr/$f")
    check "$f: read-only relocations" grep -q GNU_RELRO <(readelf -lW "$usr/$f")
    check "$f: stack protector" grep -q __stack_chk_fail <(readelf --dyn-syms -W "$usr/$f")
done
check "fortified C library calls" grep -q __fprintf_chk <(readelf --dyn-syms -W "$usr/bin/rouzel")
check "the program looks in lib/rouzel" \
    grep -q 'Library runpath: \[\$ORIGIN/../lib/rouzel\]' <(readelf -d "$usr/bin/rouzel")

# The unpacked program, as a user with no settings of their own beside it.
mkdir -p "$WORK/home" "$WORK/config/rouzel"
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config"
"$usr/bin/rouzel" --version >"$WORK/version.out" 2>"$WORK/version.err" && rc=0 || rc=$?
check "--version: exit 0" test "$rc" -eq 0
check "--version: name and the package's version" grep -q "Rouzel.*$version" "$WORK/version.out"

printf '[settings]\nhost=127.0.0.1\nport=47015\n' >"$WORK/config/rouzel/settings.ini"
start_receiver 127.0.0.1 47015 1 "$WORK/wake.out"
"$usr/bin/rouzel" -silent -mac 00:11:22:33:44:77 >"$WORK/wake.stdout" 2>"$WORK/wake.stderr" && rc=0 || rc=$?
kill "$RECEIVER_PID" 2>/dev/null || true
wait "$RECEIVER_PID" 2>/dev/null || true
[ "$rc" -eq 0 ] || cat "$WORK/wake.stderr"
check "silent wake from \$XDG_CONFIG_HOME/rouzel: exit 0" test "$rc" -eq 0
check "silent wake from \$XDG_CONFIG_HOME/rouzel: packet" \
    test "$(grep -v ready "$WORK/wake.out")" = "$(packet_hex 00:11:22:33:44:77)"
check "nothing written into the package's folders" test -z "$(find "$root" -newer "$deb" -type f)"
finish
