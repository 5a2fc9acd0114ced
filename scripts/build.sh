#!/usr/bin/env bash
# Configures and builds Rouzel into build/ (a program directory). Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
[ -f build/CMakeCache.txt ] && gen=()
cmake -S . -B build "${gen[@]}" -DROUZEL_WERROR=ON "$@"
cmake --build build --parallel "$(nproc)"
