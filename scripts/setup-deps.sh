#!/usr/bin/env bash
# Installs what building, running and testing Rouzel needs on Debian 12. Idempotent.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6svg6
  gettext
  libbenchmark-dev hyperfine wakeonlan
  clang libclang-rt-14-dev
  iproute2 util-linux
  xvfb xauth x11-utils imagemagick fonts-dejavu-core fonts-dejavu-extra
  xdg-utils desktop-file-utils
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
