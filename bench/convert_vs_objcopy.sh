#!/usr/bin/env bash
# Times torvu-cli convert of an 8 MiB image, HEX to binary and binary to HEX, beside avr-objcopy
# (Debian: apt-get install binutils-avr) doing the same, in pairs of runs taken one after the
# other, and reports the medians of the wall and the processor times and of the pairs' ratios.
# Goals: HEX to binary 10x in processor time and 6x in wall time, binary to HEX 2x in wall time.
# Every save of torvu-cli is flushed to the disk before it replaces the old file (part of its
# wall time); avr-objcopy's are not. Without avr-objcopy the script says so and skips.
# Usage: bench/convert_vs_objcopy.sh [BUILD_DIR] [PAIRS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
pairs="${2:-11}"
cli="$build/src/cli/torvu-cli"
objcopy=$(command -v avr-objcopy || true)
if [ ! -x "$cli" ]; then
  echo "no $cli: build torvu-cli first" >&2
  exit 1
fi
if [ -z "$objcopy" ]; then
  echo "skipped: avr-objcopy not found (Debian: apt-get install binutils-avr)"
  exit 0
fi
run_timed=""
if [ -x "$build/bench/run_timed" ]; then run_timed="$build/bench/run_timed"; fi
# shellcheck source=bench/timing.sh
source bench/timing.sh  # the scripts run from the project folder
work=$(mktemp -d)
trap 'rm -rf "$work" "$timing_file"' EXIT

head -c $((8 * 1024 * 1024)) /dev/urandom >"$work/image.bin"
"$objcopy" -I binary -O ihex "$work/image.bin" "$work/image.hex"

ours=("$cli" convert "$work/image.hex" "$work/out1.bin")
theirs=("$objcopy" -I ihex -O binary "$work/image.hex" "$work/out2.bin")
paired_runs "$pairs"
cmp "$work/out1.bin" "$work/image.bin"
cmp "$work/out2.bin" "$work/image.bin"
report_pairs "HEX to binary" avr-objcopy 6 10

ours=("$cli" convert "$work/image.bin" "$work/out1.hex")
theirs=("$objcopy" -I binary -O ihex "$work/image.bin" "$work/out2.hex")
paired_runs "$pairs"
"$cli" convert "$work/out1.hex" "$work/back.bin" >/dev/null
cmp "$work/back.bin" "$work/image.bin"
report_pairs "binary to HEX" avr-objcopy 2 0
