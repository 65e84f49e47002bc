#!/usr/bin/env bash
# Times torvu-cli convert of an 8 MiB image, HEX to binary and binary to HEX, beside objcopy
# (avr-objcopy when it is installed) doing the same, best of five runs each, and says whether
# torvu-cli is as many times faster as it should be: 5x from HEX, 2x to HEX. Every save of
# torvu-cli is flushed to the disk before it replaces the old file; objcopy's are not.
# Usage: bench/convert_vs_objcopy.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cli="$build/src/cli/torvu-cli"
objcopy=$(command -v avr-objcopy || command -v objcopy || true)
if [ ! -x "$cli" ]; then
  echo "no $cli: build torvu-cli first" >&2
  exit 1
fi
if [ -z "$objcopy" ]; then
  echo "neither avr-objcopy nor objcopy found (apt-get install binutils-avr)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c $((8 * 1024 * 1024)) /dev/urandom >"$work/image.bin"
"$objcopy" -I binary -O ihex "$work/image.bin" "$work/image.hex"

# shellcheck source=bench/timing.sh
source bench/timing.sh  # the scripts run from the project folder

report() {  # name, our time, objcopy's time, the factor we must reach
  local name=$1 ours=$2 theirs=$3 goal=$4
  awk -v n="$name" -v a="$ours" -v b="$theirs" -v g="$goal" -v o="$(basename "$objcopy")" 'BEGIN {
    r = (a > 0 ? b / a : 0)
    printf "%-14s torvu-cli %6.1f ms   %s %6.1f ms   %4.1fx  (goal %dx: %s)\n",
           n, a / 1000, o, b / 1000, r, g, (r >= g ? "met" : "NOT met")
  }'
}

ours=("$cli" convert "$work/image.hex" "$work/out1.bin")
theirs=("$objcopy" -I ihex -O binary "$work/image.hex" "$work/out2.bin")
best_of_five
cmp "$work/out1.bin" "$work/image.bin"
report "HEX to binary" "$ours_us" "$theirs_us" 5

ours=("$cli" convert "$work/image.bin" "$work/out1.hex")
theirs=("$objcopy" -I binary -O ihex "$work/image.bin" "$work/out2.hex")
best_of_five
"$cli" convert "$work/out1.hex" "$work/back.bin" >/dev/null
cmp "$work/back.bin" "$work/image.bin"
report "binary to HEX" "$ours_us" "$theirs_us" 2
