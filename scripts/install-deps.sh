#!/usr/bin/env bash
# Installs what building and testing TORVU needs on Debian 12, and nothing when all is there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev qt6-translations-l10n
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth fontconfig fonts-dejavu-core
  # The window's tests run with two fixed-width fonts of their own choosing (tests/fonts).
  fonts-noto-mono
  # ELF files are read through libelf.
  libelf-dev
  # The tests build ELF files with avr-gcc and avr-libc and compare with avr-objcopy; they
  # read S-records that srec_cat writes (and the benchmarks time it).
  gcc-avr binutils-avr avr-libc srecord
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
