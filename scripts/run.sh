#!/usr/bin/env bash
# Builds Rouzel and starts it from the build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec ./build/rouzel "$@"
