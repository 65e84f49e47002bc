#!/usr/bin/env bash
# Times torvu-cli convert of an 8 MiB image written as S-records (srec_cat's S28, 32 bytes a
# record) to binary beside srec_cat doing the same, best of five runs each, and says whether
# torvu-cli is as many times faster as it should be: 5x. The other way, binary to S-records,
# is shown beside it without a goal. Every save of torvu-cli is flushed to the disk before it
# replaces the old file; srec_cat's are not.
# Usage: bench/srec_vs_srec_cat.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cli="$build/src/cli/torvu-cli"
srec_cat=$(command -v srec_cat || true)
if [ ! -x "$cli" ]; then
  echo "no $cli: build torvu-cli first" >&2
  exit 1
fi
if [ -z "$srec_cat" ]; then
  echo "srec_cat not found (apt-get install srecord)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c $((8 * 1024 * 1024)) /dev/urandom >"$work/image.bin"
"$srec_cat" "$work/image.bin" -binary -o "$work/image.s28" -Motorola

# shellcheck source=bench/timing.sh
source bench/timing.sh  # the scripts run from the project folder

report() {  # name, our time, srec_cat's time, the factor we must reach
  local name=$1 ours=$2 theirs=$3 goal=$4
  awk -v n="$name" -v a="$ours" -v b="$theirs" -v g="$goal" -v o="srec_cat" 'BEGIN {
    r = (a > 0 ? b / a : 0)
    if (g > 0) {
      printf "%-20s torvu-cli %6.1f ms   %s %7.1f ms   %4.1fx  (goal %dx: %s)\n",
             n, a / 1000, o, b / 1000, r, g, (r >= g ? "met" : "NOT met")
    } else {
      printf "%-20s torvu-cli %6.1f ms   %s %7.1f ms   %4.1fx\n", n, a / 1000, o, b / 1000, r
    }
  }'
}

ours=("$cli" convert "$work/image.s28" "$work/out1.bin")
theirs=("$srec_cat" "$work/image.s28" -Motorola -o "$work/out2.bin" -binary)
best_of_five
cmp "$work/out1.bin" "$work/image.bin"
cmp "$work/out2.bin" "$work/image.bin"
report "S-records to binary" "$ours_us" "$theirs_us" 5

ours=("$cli" convert "$work/image.bin" "$work/out1.s28")
theirs=("$srec_cat" "$work/image.bin" -binary -o "$work/out2.s28" -Motorola)
best_of_five
"$cli" convert "$work/out1.s28" "$work/back.bin" >/dev/null
cmp "$work/back.bin" "$work/image.bin"
report "binary to S-records" "$ours_us" "$theirs_us" 0
