#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need (only those that are missing).
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config ccache clang
  libsdl2-dev libx11-dev libepoxy-dev libasound2-dev libdw-dev libgtk-3-dev libxtst-dev libavcodec-dev
  libcurl4-openssl-dev libarchive-dev libsodium-dev libssl-dev openssl
  googletest libgtest-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri mesa-utils openbox
  genisoimage p7zip-full python3
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
