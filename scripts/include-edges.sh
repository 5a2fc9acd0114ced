#!/bin/sh
# Lists the folder -> folder edges of the #include lines inside one layer
# (default: Source/core, Source/platform and Source/gui), one "from -> to  (file:line)"
# per line, then "cycle" lines for every pair of folders that reach each other
# directly or through others. Exit status 1 when a cycle exists.
# Usage: scripts/include-edges.sh [-e] [layer...]   (-e prints the edges too)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
edges=0
if [ "${1:-}" = "-e" ]; then edges=1; shift; fi
[ $# -gt 0 ] || set -- core platform gui
status=0
for layer in "$@"; do
    dir="$root/Source/$layer"
    list=$(cd "$dir" && grep -Hn -E "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]$layer/[^/]+/" \
            $(find . -name '*.h' -o -name '*.cpp' | sort) |
        sed -E "s|^\./([^/]+)/([^:]+):([0-9]+):.*[\"<]$layer/([^/]+)/.*|\1 \4 \1/\2:\3|" |
        awk '$1 != $2')
    if [ "$edges" = 1 ] && [ -n "$list" ]; then
        printf '%s\n' "$list" | awk -v l="$layer" '{ printf "%s/%s -> %s/%s  (%s)\n", l, $1, l, $2, $3 }'
    fi
    # The transitive closure over the folder graph; a pair reaching each other is a cycle.
    cycles=$(printf '%s\n' "$list" | awk 'NF { e[$1, $2] = 1; n[$1]; n[$2] }
        END {
            for (k in n) for (i in n) for (j in n)
                if ((i, k) in e && (k, j) in e) e[i, j] = 1
            for (i in n) for (j in n)
                if (i < j && (i, j) in e && (j, i) in e) print i " <-> " j
        }' | sort)
    if [ -n "$cycles" ]; then
        printf '%s\n' "$cycles" | sed "s|^|cycle in $layer: |"
        status=1
    fi
done
exit $status
