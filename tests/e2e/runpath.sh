#!/usr/bin/env bash
# Every binary and library we build searches only $ORIGIN-based folders: an
# empty or relative run path entry makes the loader search the working
# directory, where anyone may leave a library. Checks the build tree and both
# staged install layouts.
source "$(dirname "$0")/lib.sh"

# Prints "file: entry" for each entry of RPATH/RUNPATH that is not $ORIGIN-based.
bad_entries() {
    local file=$1 paths entry
    paths=$(readelf -d "$file" 2>/dev/null | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]$/\2/p')
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        # Split on ":" keeping empty entries, including a trailing one.
        while IFS= read -r -d: entry; do
            case $entry in
            '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
            *) echo "$file: '$entry'" ;;
            esac
        done <<<"$line:"
    done <<<"$paths"
}

# The ELF files under a folder, without CMake's own probes.
elf_files() {
    find "$1" -path '*/CMakeFiles' -prune -o -path '*/_CPack_Packages' -prune -o -type f \( -perm -u+x -o -name '*.so*' \) -print |
        while IFS= read -r f; do
            if [ "$(head -c4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ]; then echo "$f"; fi
        done
}

check_tree() {  # check_tree NAME FOLDER MINIMUM-COUNT
    local files count bad
    files=$(elf_files "$2")
    count=$(grep -c . <<<"$files" || true)
    check "$1: found the binaries ($count)" test "$count" -ge "$3"
    bad=$(while IFS= read -r f; do [ -n "$f" ] && bad_entries "$f"; done <<<"$files")
    [ -z "$bad" ] || echo "$bad"
    check "$1: only \$ORIGIN-based run paths" test -z "$bad"
}

# The checker itself: it must see the faults it is there for, in RUNPATH and
# in the older RPATH.
printf 'int main(){return 0;}\n' >"$WORK/probe.c"
c++ -x c++ -o "$WORK/probe" "$WORK/probe.c"
for rpath in '$ORIGIN:' ':::' '.' 'lib' '/opt/x'; do
    for kind in RUNPATH RPATH; do
        force=(); [ "$kind" = RPATH ] && force=(--force-rpath)
        patchelf "${force[@]}" --set-rpath "$rpath" "$WORK/probe"
        check "checker refuses $kind '$rpath'" test -n "$(bad_entries "$WORK/probe")"
    done
done
patchelf --set-rpath '$ORIGIN/../lib/rouzel:$ORIGIN' "$WORK/probe"
check "checker accepts \$ORIGIN-based entries" test -z "$(bad_entries "$WORK/probe")"

check_tree "build tree" "$BUILD" 3

DESTDIR="$WORK/system" cmake --install "$BUILD" --prefix /usr >"$WORK/system.log"
check_tree "system layout" "$WORK/system" 3
check "system layout: the program looks in lib/rouzel" \
    test "$(readelf -d "$WORK/system/usr/bin/rouzel" | grep -o 'R.*PATH.*')" = 'RUNPATH)            Library runpath: [$ORIGIN/../lib/rouzel]'

DESTDIR="$WORK/portable" cmake --install "$BUILD" --component portable --prefix /opt/rouzel >"$WORK/portable.log"
check_tree "portable layout" "$WORK/portable" 3
finish
