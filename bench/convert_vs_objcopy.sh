#!/usr/bin/env bash
# Times torvu-cli convert of an 8 MiB image, HEX to binary and binary to HEX, beside objcopy
# (avr-objcopy when it is installed) doing the same, best of five runs each.
# Usage: bench/convert_vs_objcopy.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
cli="$build/src/cli/torvu-cli"
objcopy=$(command -v avr-objcopy || command -v objcopy)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

head -c $((8 * 1024 * 1024)) /dev/urandom >"$work/image.bin"
"$objcopy" -I binary -O ihex "$work/image.bin" "$work/image.hex"

best() {  # best wall time of five runs of the command, in milliseconds
  local best_ms=""
  for _ in 1 2 3 4 5; do
    local start end ms
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    ms=$(((end - start) / 1000000))
    if [ -z "$best_ms" ] || [ "$ms" -lt "$best_ms" ]; then best_ms=$ms; fi
  done
  echo "$best_ms"
}

report() {
  local name=$1 ours=$2 theirs=$3
  awk -v n="$name" -v a="$ours" -v b="$theirs" -v o="$(basename "$objcopy")" \
    'BEGIN { printf "%-14s torvu-cli %5d ms   %s %5d ms   %.1fx\n", n, a, o, b, (a > 0 ? b / a : 0) }'
}

ours=$(best "$cli" convert "$work/image.hex" "$work/out1.bin")
theirs=$(best "$objcopy" -I ihex -O binary "$work/image.hex" "$work/out2.bin")
cmp "$work/out1.bin" "$work/image.bin"
report "HEX to binary" "$ours" "$theirs"

ours=$(best "$cli" convert "$work/image.bin" "$work/out1.hex")
theirs=$(best "$objcopy" -I binary -O ihex "$work/image.bin" "$work/out2.hex")
"$cli" convert "$work/out1.hex" "$work/back.bin" >/dev/null
cmp "$work/back.bin" "$work/image.bin"
report "binary to HEX" "$ours" "$theirs"
