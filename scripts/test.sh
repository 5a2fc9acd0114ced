#!/usr/bin/env bash
# Builds Rouzel and runs every test inside a private network namespace: the
# tests send only to loopback or to hosts in namespaces they make themselves.
# First every fuzz harness runs for a short while under ASan and UBSan
# (ROUZEL_FUZZ_SECONDS each, 20 by default, 0 to skip); a fault fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh test
exec unshare --net --mount --propagation private -- bash -c '
  set -e
  ip link set lo up
  bash tests/fuzz/run-fuzz.sh "${ROUZEL_FUZZ_SECONDS:-20}"
  cd build && ctest --output-on-failure --timeout 300 "$@"
' bash "$@"
