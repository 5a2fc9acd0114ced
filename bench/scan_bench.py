#!/usr/bin/env python3
"""Times network scans over the benchmark's bridge, one tool after the other,
and counts the packets the host puts on the wire (the bridge's transmit
counter, sampled every 20 ms, kernel ARP retries included: sampling goes on
for 3.5 s after each run ends). Before each run the bridge's neighbour table
is flushed, so every run starts cold.

Usage: scan_bench.py BRIDGE RUNS EXPECTED NAME 'CMD' [NAME 'CMD' ...]
Prints per tool the median wall time, the most packets in any 1-s window,
the median packet total and the machines found (EXPECTED machines are up),
then each tool's wall time as a ratio of the first one's.
"""
import re
import shlex
import statistics
import subprocess
import sys
import threading
import time

MAC = re.compile(r"\b([0-9a-f]{2}:){5}[0-9a-f]{2}\b", re.I)


def tx(bridge):
    with open("/proc/net/dev") as f:
        for line in f:
            name, _, rest = line.partition(":")
            if name.strip() == bridge:
                return int(rest.split()[9])
    raise SystemExit(f"no interface {bridge}")


def run(bridge, cmd):
    subprocess.run(["ip", "neigh", "flush", "dev", bridge], check=True)
    samples = []
    stop = threading.Event()

    def sample():
        while not stop.is_set():
            samples.append((time.monotonic(), tx(bridge)))
            time.sleep(0.02)

    sampler = threading.Thread(target=sample)
    sampler.start()
    time.sleep(0.05)
    start = time.monotonic()
    out = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    wall = time.monotonic() - start
    time.sleep(3.5)
    stop.set()
    sampler.join()
    if out.returncode != 0:
        raise SystemExit(f"{shlex.join(cmd)}: exit {out.returncode}")
    peak, j = 0, 0
    for i in range(len(samples)):
        while samples[i][0] - samples[j][0] > 1.0:
            j += 1
        peak = max(peak, samples[i][1] - samples[j][1])
    macs = {m.group(0).lower() for m in MAC.finditer(out.stdout.decode(errors="replace"))}
    return wall, peak, samples[-1][1] - samples[0][1], len(macs)


def main():
    if len(sys.argv) < 6 or len(sys.argv) % 2:
        raise SystemExit(__doc__)
    bridge, runs, expected = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    tools = [(sys.argv[i], shlex.split(sys.argv[i + 1])) for i in range(4, len(sys.argv), 2)]
    results = {name: [] for name, _ in tools}
    for _ in range(runs):
        for name, cmd in tools:
            results[name].append(run(bridge, cmd))
    first = statistics.median(r[0] for r in results[tools[0][0]])
    for name, _ in tools:
        r = results[name]
        wall = statistics.median(x[0] for x in r)
        print(f"  {name}: {wall:.2f} s wall (runs {min(x[0] for x in r):.2f}-{max(x[0] for x in r):.2f}), "
              f"at most {max(x[1] for x in r)} packets in any second, "
              f"{int(statistics.median(x[2] for x in r))} packets, "
              f"found {min(x[3] for x in r)}-{max(x[3] for x in r)} of {expected}; "
              f"wall ratio to {tools[0][0]}: {wall / first:.2f}x")


main()
