#!/usr/bin/env bash
# CPU of a batch wake, start-up included: rouzel -silent -fav '*' over 10,000
# favourites beside batch_sender, one socket sending the 10,000 packets.
# Every packet goes to 127.0.0.1 (settings.ini of a scratch program directory).
# Usage: run-batch.sh BUILD WORKDIR RUNS
set -euo pipefail
BUILD=$1 work=$2 runs=$3
here=$(cd "$(dirname "$0")" && pwd)
d=$work/batch
mkdir -p "$d"
cp "$BUILD/rouzel" "$BUILD"/librouzel_core.so* "$d/"
touch "$d/.portable"
printf '[settings]\nhost=127.0.0.1\nport=40009\n' >"$d/settings.ini"
awk 'BEGIN { for (i = 1; i <= 10000; i++)
    printf "[Machine %06d]\nMAC=00:11:22:%02X:%02X:%02X\nSendOnStart=0\nSendOnSchedule=0\nSchedule=07:30:00\n",
        i, int(i / 65536) % 256, int(i / 256) % 256, i % 256 }' >"$d/Favourites.ini"
echo "== Batch wake of 10,000 favourites (CPU, user + system)"
/usr/bin/python3 "$here/cpu_ratio.py" "$runs" "rouzel -silent -fav '*'" "$d/rouzel -silent -fav *" \
    "one socket, 10,000 sendto" "$BUILD/bench/batch_sender 40009 10000"
