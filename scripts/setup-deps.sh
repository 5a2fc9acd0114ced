#!/usr/bin/env bash
# Installs the Debian 12 packages Rouzel needs. Idempotent.
#   setup-deps.sh run    building, installing and running the program
#   setup-deps.sh test   that, plus the tools of the tests and benchmarks (the default)
set -euo pipefail
mode=${1:-test}
run_pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6 libfontconfig-dev libxcb1-dev
  gettext patchelf
  fonts-dejavu-core fonts-dejavu-extra
  openssh-client
)
test_pkgs=(
  libbenchmark-dev hyperfine wakeonlan
  clang libclang-rt-14-dev
  iproute2 util-linux
  xvfb xauth x11-utils imagemagick qt6-wayland lintian
  xdg-utils desktop-file-utils appstream
  dpkg-dev file
  arp-scan nmap python3-xlib
  dbus python3 python3-dbus python3-gi xdotool openbox
  openssh-server openssh-client iputils-ping
)
case $mode in
run) pkgs=("${run_pkgs[@]}") ;;
test) pkgs=("${run_pkgs[@]}" "${test_pkgs[@]}") ;;
*) echo "rouzel: setup-deps.sh: unknown mode '$mode' (run or test)" >&2; exit 2 ;;
esac

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "rouzel: these packages are missing and installing them needs root or sudo: ${missing[*]}" >&2
  exit 1
fi
# sudo resets the environment, so the setting goes through env.
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
