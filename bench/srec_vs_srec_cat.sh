#!/usr/bin/env bash
# Times torvu-cli convert of an 8 MiB image written as S-records (srec_cat's S28, 32 bytes a
# record) to binary beside srec_cat (Debian: apt-get install srecord) doing the same, in pairs of
# runs taken one after the other, and reports the medians of the wall and the processor times and
# of the pairs' ratios. Goal: 10x in both. The other way, binary to S-records, is shown beside
# it without a goal. Every save of torvu-cli is flushed to the disk before it replaces the old
# file (part of its wall time); srec_cat's are not. Without srec_cat the script says so and
# skips.
# Usage: bench/srec_vs_srec_cat.sh [BUILD_DIR] [PAIRS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
pairs="${2:-11}"
cli="$build/src/cli/torvu-cli"
srec_cat=$(command -v srec_cat || true)
if [ ! -x "$cli" ]; then
  echo "no $cli: build torvu-cli first" >&2
  exit 1
fi
if [ -z "$srec_cat" ]; then
  echo "skipped: srec_cat not found (Debian: apt-get install srecord)"
  exit 0
fi
run_timed=""
if [ -x "$build/bench/run_timed" ]; then run_timed="$build/bench/run_timed"; fi
# shellcheck source=bench/timing.sh
source bench/timing.sh  # the scripts run from the project folder
work=$(mktemp -d)
trap 'rm -rf "$work" "$timing_file"' EXIT

head -c $((8 * 1024 * 1024)) /dev/urandom >"$work/image.bin"
"$srec_cat" "$work/image.bin" -binary -o "$work/image.s28" -Motorola

ours=("$cli" convert "$work/image.s28" "$work/out1.bin")
theirs=("$srec_cat" "$work/image.s28" -Motorola -o "$work/out2.bin" -binary)
paired_runs "$pairs"
cmp "$work/out1.bin" "$work/image.bin"
cmp "$work/out2.bin" "$work/image.bin"
report_pairs "S-records to binary" srec_cat 10 10

ours=("$cli" convert "$work/image.bin" "$work/out1.s28")
theirs=("$srec_cat" "$work/image.bin" -binary -o "$work/out2.s28" -Motorola)
paired_runs "$pairs"
"$cli" convert "$work/out1.s28" "$work/back.bin" >/dev/null
cmp "$work/back.bin" "$work/image.bin"
report_pairs "binary to S-records" srec_cat 0 0
