#!/usr/bin/env bash
# Builds Rouzel (what building and running needs, no test tools) and starts it
# from the build directory. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh run
exec ./build/rouzel "$@"
