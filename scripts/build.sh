#!/usr/bin/env bash
# Configures and builds Rouzel into build/ (a program directory). Idempotent.
#   build.sh run    the program only, warnings stay warnings (a newer
#                   compiler's new warning must not break a user's build)
#   build.sh test   the program, tests and benchmarks, warnings are errors (the default)
# Further arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
mode="test"
case ${1:-} in run | test) mode=$1; shift ;; esac
bash scripts/setup-deps.sh "$mode"
if [ "$mode" = run ]; then
  options=(-DROUZEL_WERROR=OFF -DROUZEL_BUILD_TESTS=OFF -DROUZEL_BUILD_BENCH=OFF)
else
  options=(-DROUZEL_WERROR=ON -DROUZEL_BUILD_TESTS=ON -DROUZEL_BUILD_BENCH=ON)
fi
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
[ -f build/CMakeCache.txt ] && gen=()
cmake -S . -B build "${gen[@]}" "${options[@]}" "$@"
cmake --build build --parallel "$(nproc)"
