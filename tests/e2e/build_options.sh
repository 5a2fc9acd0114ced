#!/usr/bin/env bash
# The build options alone and together configure: the benchmarks find what
# they link without the tests having found it for them. Configures only.
source "$(dirname "$0")/lib.sh"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

configure() {  # configure NAME OPTION...
    local name=$1; shift
    cmake -S "$source_dir" -B "$WORK/$name" -G Ninja "$@" >"$WORK/$name.log" 2>&1 && rc=0 || rc=$?
    [ "$rc" -eq 0 ] || tail -n 20 "$WORK/$name.log"
    check "configures with $*" test "$rc" -eq 0
}
configure notests -DROUZEL_BUILD_TESTS=OFF
configure nothing -DROUZEL_BUILD_TESTS=OFF -DROUZEL_BUILD_BENCH=OFF
configure nogui -DROUZEL_BUILD_TESTS=OFF -DROUZEL_BUILD_GUI=OFF
finish
