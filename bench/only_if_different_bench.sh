#!/usr/bin/env bash
# Reprogramming an ATmega128 that already holds the image, with and without --only-if-different,
# against the paced virtual board (each byte takes the time its ten bits take at the rate).
#   bench/only_if_different_bench.sh [BUILD_DIR] [RATE]     RATE: 115200 or 921600 (default)
# The project erases, programs and verifies 128 KiB of Flash and 4 KiB of EEPROM, all random
# bytes. The part is programmed once first; then each way is timed RUNS times (default 3) and
# the best time printed, with what went over the wire (host and board bytes of the trace).
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$PWD/${1:-build}"
case "${2:-921600}" in 115200) speed=1 ;; 921600) speed=2 ;; *) echo "rate 115200 or 921600" >&2; exit 2 ;; esac
rate="${2:-921600}" runs="${RUNS:-3}"
cli="$bin/src/cli/torvu-cli" sim="$bin/src/sim/torvu-boardsim"
[ -x "$cli" ] && [ -x "$sim" ] || { echo "only_if_different_bench: build torvu-cli and torvu-boardsim first" >&2; exit 2; }
# The trace takes a line a byte: kept in memory where the machine has a memory folder.
work=$(mktemp -d -p "$( [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")")
board_pid=""
trap '[ -z "$board_pid" ] || { kill "$board_pid"; wait "$board_pid"; } 2>/dev/null; rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config"

head -c 131072 /dev/urandom >"$work/flash.bin"
head -c 4096 /dev/urandom >"$work/eeprom.bin"
cat >"$work/p.qx2" <<INI
[Files]
Flash=$work/flash.bin
Eeprom=$work/eeprom.bin
[Settings]
ResetStrobeLength=20
[AutoProgram]
AutoErase=1
AutoFlashProgram=1
AutoFlashVerify=1
AutoEepromProgram=1
AutoEepromVerify=1
INI

"$sim" --part "ATmega128/128A" --pace --link "$work/tty" --trace "$work/trace" >"$work/board.log" 2>&1 &
board_pid=$!
for _ in $(seq 100); do [ -e "$work/tty" ] && break; sleep 0.05; done
[ -e "$work/tty" ] || { echo "only_if_different_bench: the virtual board did not start" >&2; exit 1; }

autoprogram() {  # extra options...
  "$cli" --port "$work/tty" --speed "$speed" --device "ATmega128/128A" --project "$work/p.qx2" --yes --json "$@" \
    autoprogram >"$work/cli.log" 2>&1 || { echo "only_if_different_bench: autoprogram $* failed:" >&2; cat "$work/cli.log" >&2; exit 1; }
}

autoprogram  # the part holds the image from here on

best() {  # label, options...
  local label="$1" best_ns="" start end ns
  shift
  for _ in $(seq "$runs"); do
    : >"$work/trace"
    start=$(date +%s%N)
    autoprogram "$@"
    end=$(date +%s%N)
    ns=$((end - start))
    if [ -z "$best_ns" ] || [ "$ns" -lt "$best_ns" ]; then best_ns=$ns; fi
  done
  local bytes
  bytes=$(awk '$3 == "host" || $3 == "board" { n += NF - 3 } END { print n + 0 }' "$work/trace")
  printf '%-28s %8.2f s   %9d bytes on the wire   %s\n' "$label" "$(echo "$best_ns / 1000000000" | bc -l)" "$bytes" \
    "$(grep -o '"bytes_compared":[0-9]*,"bytes_skipped":[0-9]*,"bytes_written":[0-9]*' "$work/cli.log" || true)"
}

echo "ATmega128 holding its image, autoprogram at $rate baud on the paced virtual board (best of $runs):"
best "full program" 
best "--only-if-different" --only-if-different
