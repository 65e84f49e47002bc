#!/usr/bin/env bash
# Cross-builds the core and torvu-cli.exe for 64-bit Windows with Debian's mingw-w64 (posix
# threads, everything linked statically), and packs torvu-cli.exe, its manual, the licence and
# those of the libraries built into it into build-windows/torvu-cli-windows.zip. Installs what
# is missing first.
#   bash scripts/build-windows.sh [BUILD-FOLDER] [CMAKE OPTIONS...]
# With -DTORVU_BUILD_TESTS=ON the Windows unit test program is built too; the test script
# (scripts/test-windows.sh) runs it and the end-to-end run under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --windows
dir="${1:-build-windows}"
shift || true
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja "${launcher[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DTORVU_BUILD_UI=OFF -DTORVU_BUILD_BENCH=OFF -DTORVU_BUILD_TESTS=OFF "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"

# The program needs no DLL but the system's own (ws2_32.dll: Winsock, for serve).
dlls=$(x86_64-w64-mingw32-objdump -p "$dir/src/cli/torvu-cli.exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for dll in $dlls; do
  case "$dll" in
    kernel32.dll|user32.dll|advapi32.dll|shell32.dll|ole32.dll|winmm.dll|ws2_32.dll|msvcrt.dll|api-ms-win-*) ;;
    *) echo "torvu-cli.exe needs $dll, which Windows does not bring" >&2; exit 1 ;;
  esac
done

# The package: the program, the manual as text, the licences.
package="$dir/package/torvu-cli"
rm -rf "$dir/package" "$dir/torvu-cli-windows.zip"
mkdir -p "$package"
cp "$dir/src/cli/torvu-cli.exe" "$package/"
x86_64-w64-mingw32-strip "$package/torvu-cli.exe"
# The manual page as it is, and formatted as plain text with Windows line ends.
cp doc/torvu-cli.1 "$package/"
if command -v man >/dev/null 2>&1 && command -v col >/dev/null 2>&1; then
  MANWIDTH=80 man -l -Tutf8 doc/torvu-cli.1 2>/dev/null | col -bx | sed 's/$/\r/' > "$package/torvu-cli.txt" || true
  [ -s "$package/torvu-cli.txt" ] || rm -f "$package/torvu-cli.txt"
fi
licence=""
for name in LICENSE LICENSE.txt LICENCE COPYING; do
  [ -f "$name" ] && licence="$name" && break
done
if [ -n "$licence" ]; then
  sed 's/$/\r/' "$licence" > "$package/LICENSE.txt"
else
  echo "warning: the source tree has no licence file; the package goes without one" >&2
fi
# The libraries built into the program, each with its licence.
mkdir -p "$package/licences"
sed 's/$/\r/' /var/cache/torvu/cpp-httplib/LICENSE > "$package/licences/cpp-httplib.txt"
sed 's/$/\r/' /usr/share/doc/nlohmann-json3-dev/copyright > "$package/licences/nlohmann-json.txt"
(cd "$dir/package" && zip -q -r -X ../torvu-cli-windows.zip torvu-cli)
echo "$dir/torvu-cli-windows.zip"
