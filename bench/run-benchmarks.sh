#!/usr/bin/env bash
# Runs the benchmarks inside a private network namespace: in-process costs
# with Google Benchmark, whole-process costs with hyperfine. Every send goes
# to 127.0.0.1 (settings.ini of a scratch program directory says so).
# Usage: bench/run-benchmarks.sh [--quick]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${ROUZEL_BENCH_INSIDE:-}" != 1 ]; then
    bash scripts/build.sh >/dev/null
    exec unshare --net --mount --propagation private -- env ROUZEL_BENCH_INSIDE=1 bash "$0" "$@"
fi
ip link set lo up
quick=${1:-}
runs=50; [ "$quick" = --quick ] && runs=10
BUILD=$PWD/build
out=$BUILD/bench-results
mkdir -p "$out"
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

echo "== In-process (Google Benchmark)"
for b in "$BUILD"/bench/bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue
    "$b" --benchmark_min_time=0.2 --benchmark_out="$out/$(basename "$b").json" --benchmark_out_format=json
done

echo "== Whole process (hyperfine)"
prog=$work/prog
mkdir -p "$prog"
cp "$BUILD/rouzel" "$BUILD"/librouzel_core.so* "$prog/"
[ -d "$BUILD/locale" ] && cp -r "$BUILD/locale" "$prog/"
printf '[settings]\nhost=127.0.0.1\nport=40009\n' >"$prog/settings.ini"
cmds=(-n "rouzel -silent -mac" "$prog/rouzel -silent -mac 00:11:22:33:44:55"
      -n "mini_sender (compiled reference)" "$BUILD/bench/mini_sender 40009 001122334455")
if command -v wakeonlan >/dev/null; then
    cmds+=(-n "wakeonlan (Perl)" "wakeonlan -i 127.0.0.1 -p 40009 00:11:22:33:44:55")
fi
hyperfine -N --warmup 5 --runs "$runs" --export-markdown "$out/silent-wake.md" "${cmds[@]}"
if [ -x bench/run-windowed.sh ]; then
    bash bench/run-windowed.sh "$BUILD" "$work" "$runs" "$out"
fi
if [ -x "$BUILD/bench/probe_states" ]; then
    ROUZEL_STATES_INSIDE= bash bench/run-states.sh "$BUILD" 40 | tee "$out/probe-states.txt"
fi

# Each prints its figures and their ratios to the reference of the same run.
bash bench/run-batch.sh "$BUILD" "$work" "$runs" | tee "$out/batch-wake.txt"
bash bench/run-winstart.sh "$BUILD" "$work" "$((runs < 15 ? runs : 15))" | tee "$out/window-start.txt"
bash bench/run-scan.sh "$BUILD" "$((runs < 5 ? runs : 5))" | tee "$out/scan.txt"
echo "Results in $out"
