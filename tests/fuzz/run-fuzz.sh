#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and fuzzes each parser for the
# given number of seconds (default 60; 0 does nothing) under ASan and UBSan.
# Any fault ends the script with a failure. New inputs and any crash land in
# build-fuzz/fuzz-found/; the committed corpus is only read.
#   bash tests/fuzz/run-fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
[ "$seconds" -gt 0 ] || exit 0
build=build-fuzz
gen=()
command -v ninja >/dev/null && [ ! -f "$build/CMakeCache.txt" ] && gen=(-G Ninja)
CXX=${CXX:-clang++} cmake -S . -B "$build" "${gen[@]}" -DROUZEL_FUZZ=ON -DROUZEL_BUILD_GUI=OFF \
    -DROUZEL_BUILD_BENCH=OFF -DROUZEL_WERROR=ON >/dev/null
harnesses=(mo ini time neigh oui)
cmake --build "$build" --target "${harnesses[@]/#/fuzz_}"
for name in "${harnesses[@]}"; do
    found="$build/fuzz-found/$name"
    mkdir -p "$found"
    echo "== fuzzing the ${name} parser for ${seconds}s"
    "$build/tests/fuzz_$name" -max_total_time="$seconds" -max_len=8192 -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$found/" "$found" "tests/fuzz/corpus/$name"
done
