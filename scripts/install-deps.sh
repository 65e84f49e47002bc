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
    # The HTTP library's header comes from its Debian source package (below): dpkg-source
    # unpacks it. nlohmann-json is headers only and serves the cross build as it is.
    dpkg-dev nlohmann-json3-dev
  )
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[ "${1:-}" = "--windows" ] || exit 0

# The Windows build of torvu-cli serve: Debian ships cpp-httplib built for Linux only (a header
# of declarations and a shared library), but its source package holds the library whole, in one
# header. It is fetched from the same Debian mirror and suites as the installed packages (a
# deb-src entry beside theirs, signed by the same keyring: apt checks every file against the
# signed index), unpacked with Debian's patches applied, and its header kept in
# /var/cache/torvu/cpp-httplib, where the Windows build looks for it (src/service/CMakeLists.txt).
httplib_cache=/var/cache/torvu/cpp-httplib
[ -f "$httplib_cache/httplib.h" ] && exit 0

# The deb-src twin of each Debian entry: the deb822 file of Debian 12 and a classic one-line list.
add_debian_sources() {
  local made=0
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*deb/ && !/(^|\n)Types:[^\n]*deb-src/ { sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
      /etc/apt/sources.list.d/debian.sources > /tmp/torvu-debian-sources.$$
    if [ -s /tmp/torvu-debian-sources.$$ ]; then
      $SUDO install -m 644 /tmp/torvu-debian-sources.$$ /etc/apt/sources.list.d/torvu-debian-sources.sources
      made=1
    fi
    rm -f /tmp/torvu-debian-sources.$$
  fi
  if [ -f /etc/apt/sources.list ] && grep -Eq '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list; then
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list > /tmp/torvu-debian-sources.$$
    $SUDO install -m 644 /tmp/torvu-debian-sources.$$ /etc/apt/sources.list.d/torvu-debian-sources.list
    rm -f /tmp/torvu-debian-sources.$$
    made=1
  fi
  if [ "$made" -eq 0 ]; then
    echo "no Debian package entry (/etc/apt/sources.list.d/debian.sources or /etc/apt/sources.list) to take the source entry from" >&2
    exit 1
  fi
}
if ! apt-cache showsrc cpp-httplib 2>/dev/null | grep -q '^Package: cpp-httplib$'; then
  echo "Adding Debian's source entries (deb-src) for cpp-httplib's source package"
  add_debian_sources
  $SUDO apt-get update -qq
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# apt downloads as its own user where it can write.
[ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1 && chown _apt "$work"
(cd "$work" && apt-get source -qq --download-only cpp-httplib)
dsc=$(ls "$work"/cpp-httplib_*.dsc)
# The uploader's signature on the .dsc is not checked here (that needs debian-keyring); the
# archive's signed index, which apt checked the files against, is.
dpkg-source -q -x "$dsc" "$work/cpp-httplib" > "$work/unpack.log" 2>&1 || { cat "$work/unpack.log" >&2; exit 1; }
grep -q '^#define CPPHTTPLIB_VERSION' "$work/cpp-httplib/httplib.h" || {
  echo "the source package $(basename "$dsc") holds no whole httplib.h" >&2
  exit 1
}
$SUDO install -d -m 755 "$httplib_cache"
$SUDO install -m 644 "$work/cpp-httplib/LICENSE" "$httplib_cache/LICENSE"
basename "$dsc" .dsc | $SUDO tee "$httplib_cache/SOURCE" >/dev/null
$SUDO install -m 644 "$work/cpp-httplib/httplib.h" "$httplib_cache/httplib.h"
echo "cpp-httplib's header from $(basename "$dsc") in $httplib_cache"
