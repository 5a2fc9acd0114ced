#!/usr/bin/env python3
"""Runs two commands in turn, A B A B ..., and prints the median CPU time
(user + system, from the kernel's accounting of each finished process), the
median wall time of each, and the median of the pair-by-pair
CPU ratios A/B.

Usage: cpu_ratio.py RUNS NAME_A 'CMD A' NAME_B 'CMD B'
"""
import os
import shlex
import statistics
import subprocess
import sys
import time


def run(cmd):
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = proc.stderr.read()
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit(f"{shlex.join(cmd)}: exit {proc.returncode}: {err.decode(errors='replace')}")
    return usage.ru_utime + usage.ru_stime, wall


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    runs = int(sys.argv[1])
    name_a, cmd_a, name_b, cmd_b = sys.argv[2], shlex.split(sys.argv[3]), sys.argv[4], shlex.split(sys.argv[5])
    run(cmd_a), run(cmd_b)  # warm-up
    a, b = [], []
    for _ in range(runs):
        a.append(run(cmd_a))
        b.append(run(cmd_b))
    ratios = [x[0] / y[0] if y[0] else float("inf") for x, y in zip(a, b)]
    for name, r in ((name_a, a), (name_b, b)):
        print(f"  {name}: cpu {statistics.median(x[0] for x in r) * 1000:.1f} ms, "
              f"wall {statistics.median(x[1] for x in r) * 1000:.1f} ms")
    print(f"  cpu ratio {name_a} / {name_b}: {statistics.median(ratios):.2f}x "
          f"(pairs {min(ratios):.2f}-{max(ratios):.2f})")


main()
