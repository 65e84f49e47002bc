#!/usr/bin/env bash
# Installs what building and testing TORVU needs on Debian 12, and nothing when all is there.
# With --windows: what the Windows cross build and its tests under Wine need; with --browser:
# the headless browser the dashboard's test drives.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev libgl-dev qt6-translations-l10n
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth fontconfig fonts-dejavu-core
  # The window's tests run with two fixed-width fonts of their own choosing (tests/fonts).
  fonts-noto-mono
  # The production store: SQLite embedded, PostgreSQL's client library; the server only for
  # the tests, which start a throw-away cluster of their own.
  libsqlite3-dev libpq-dev postgresql
  # The tests read the CSV and JSON lines torvu-cli writes with Python's own readers.
  python3
  # ELF files are read through libelf.
  libelf-dev
  # The tests build ELF files with avr-gcc and avr-libc and compare with avr-objcopy; they
  # read S-records that srec_cat writes (and the benchmarks time it).
  gcc-avr binutils-avr avr-libc srecord
  # torvu-cli serve: HTTP through cpp-httplib, JSON through nlohmann-json.
  libcpp-httplib-dev nlohmann-json3-dev
  # A part's backup is a zip archive: the tests check it with the ordinary unzip and read a
  # deflated archive that zip makes.
  unzip zip
)

# The dashboard's test drives the page in a headless browser: only the script of that test asks
# for it (scripts/install-deps.sh --browser).
if [ "${1:-}" = "--browser" ]; then
  packages=(chromium fonts-dejavu-core)
fi

# The Windows build and its tests under Wine (scripts/build-windows.sh, scripts/test-windows.sh).
if [ "${1:-}" = "--windows" ]; then
  packages=(
    cmake ninja-build googletest zip
    g++-mingw-w64-x86-64-posix
    # Debian's 64-bit Wine alone runs 64-bit programs; no i386 architecture is needed.
    wine64
  )
fi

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
