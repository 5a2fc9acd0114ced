#!/usr/bin/env bash
# Builds Rouzel and runs every test inside a private network namespace: the
# tests send only to loopback or to hosts in namespaces they make themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh test
exec unshare --net --mount --propagation private -- bash -c '
  set -e
  ip link set lo up
  cd build
  ctest --output-on-failure --timeout 300 "$@"
' bash "$@"
