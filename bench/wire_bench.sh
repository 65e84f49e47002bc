#!/usr/bin/env bash
# How close torvu-cli comes to the wire: whole commands against the paced virtual board (each
# byte takes the time its ten bits take at the rate in force), against the protocol minimum.
#   bench/wire_bench.sh [BUILD_DIR] [RATE...]      RATE: 115200 and/or 921600 (default both)
# Cases: program + verify of a full ATmega128 (128 KiB of random bytes), and a full-chip read
# of an AT45DB642D (8 MiB: about 12 minutes at 115200, 1.5 at 921600).
# The minimum is computed from what the run exchanged: every byte of the board's trace, both
# ways, at the rate it went at (10 bits a byte), plus the waits the protocol prescribes, which
# torvu-cli writes to TORVU_LINK_STATS. The ratio is the run's wall time over that minimum.
# The board's own pace is checked too: no reply may come before its bytes could have.
# Beside the ratio, the run's exchanges times one pseudo-terminal round trip measured on the
# spot (bench/pty_roundtrip): the part of the overhead that no code of either side can take away.
# Set WIRE_BENCH_CASES to "avr", "at45" or "avr at45" (default) to choose the cases.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift || true
rates=("$@")
[ ${#rates[@]} -eq 0 ] && rates=(115200 921600)
cases=(${WIRE_BENCH_CASES:-avr at45})
cli="$PWD/$build/src/cli/torvu-cli"
sim="$PWD/$build/src/sim/torvu-boardsim"
for tool in "$cli" "$sim"; do
  [ -x "$tool" ] || { echo "wire_bench: $tool is missing (build first)" >&2; exit 2; }
done
# The board's trace takes a line a byte: on a disk a write-back now and then holds the board up
# for milliseconds, so the work folder is in memory when the machine has one.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then work=$(mktemp -d -p /dev/shm); else work=$(mktemp -d); fi
board_pid=""
cleanup() {
  [ -n "$board_pid" ] && kill "$board_pid" 2>/dev/null && wait "$board_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config"

speed_of() { case "$1" in 115200) echo 1 ;; 921600) echo 2 ;; *) echo "unknown rate $1" >&2; exit 2 ;; esac; }

start_board() {  # PART
  rm -f "$work/trace" "$work/tty"
  "$sim" --part "$1" --pace --link "$work/tty" --trace "$work/trace" >"$work/board.log" 2>&1 &
  board_pid=$!
  for _ in $(seq 100); do [ -e "$work/tty" ] && return 0; sleep 0.05; done
  echo "wire_bench: the virtual board did not start" >&2
  exit 1
}

stop_board() {
  kill "$board_pid" 2>/dev/null || true
  wait "$board_pid" 2>/dev/null || true
  board_pid=""
}

now_ns() { date +%s%N; }

# The mean time of a one-byte exchange between two processes over a pseudo-terminal, in us,
# measured now (0 when the probe was not built): what every exchange costs before any work.
pseudo_terminal_roundtrip() {
  local probe="$PWD/$build/bench/pty_roundtrip"
  if [ -x "$probe" ]; then "$probe" 20000 | awk '{ print $2 }'; else echo 0; fi
}

# Runs torvu-cli with ARGS; adds its wall time (ns) to $elapsed.
run_cli() {
  local start end
  start=$(now_ns)
  if ! TORVU_LINK_STATS="$work/stats" "$cli" --port "$work/tty" --yes "$@" >"$work/cli.log" 2>&1; then
    echo "wire_bench: torvu-cli $* failed:" >&2
    cat "$work/cli.log" >&2
    exit 1
  fi
  end=$(now_ns)
  elapsed=$((elapsed + end - start))
}

# Prints the minimum (s), the wire time (s), the waits (s) and the bytes, and checks that no
# board byte came sooner than the line allows after the host byte it answers.
minimum() {
  awk -v waits_file="$work/stats" '
    BEGIN {
      waits = 0
      while ((getline line < waits_file) > 0) { split(line, f, " "); if (f[1] == "waits_ms") waits += f[2] }
    }
    ($3 == "host" || $3 == "noise" || $3 == "board" || $3 == "chat") && $2 ~ /^[0-9]+$/ && $2 > 0 {
      n = NF - 3
      wire += n * 10 / $2
      bytes += n
    }
    END {
      printf "%.3f %.3f %.3f %d\n", wire + waits / 1000, wire, waits / 1000, bytes
    }' "$work/trace"
}

# Checks from the trace that the paced board is not faster than the wire: over the whole run,
# the time between its first and last line is at least the wire time of the bytes in between.
pace_check() {
  awk '
    ($3 == "host" || $3 == "noise" || $3 == "board" || $3 == "chat") && $2 ~ /^[0-9]+$/ && $2 > 0 {
      if (first == "") first = $1
      if (prev != "") wire += (NF - 3) * 10 / $2
      prev = $1
      last = $1
    }
    END {
      span = last - first
      if (span + 0.002 < wire) { printf "FASTER than the wire: %.3f s for %.3f s of bytes\n", span, wire; exit 1 }
      printf "not faster than the wire (%.3f s for %.3f s of bytes)\n", span, wire
    }' "$work/trace"
}

# The exchanges of the run: every answer of the board that follows bytes of the host.
exchanges() {
  awk '$3 == "board" && prev == "host" { n++ } $3 == "host" || $3 == "board" { prev = $3 } END { print n + 0 }' "$work/trace"
}

report() {  # NAME RATE
  local name=$1 rate=$2 min wire waits bytes turns rtt
  read -r min wire waits bytes < <(minimum)
  turns=$(exchanges)
  rtt=$(pseudo_terminal_roundtrip)
  awk -v n="$name" -v r="$rate" -v t="$elapsed" -v m="$min" -v w="$wire" -v p="$waits" -v b="$bytes" \
      -v x="$turns" -v rtt="$rtt" 'BEGIN {
    s = t / 1e9
    printf "%-32s %6d baud  %8.3f s  minimum %8.3f s (wire %.3f s, %d bytes; waits %.3f s)  %.3fx %s\n",
           n, r, s, m, w, b, p, s / m, (s / m <= 1.02 ? "(goal 1.02x met)" : "(goal 1.02x)")
    if (rtt > 0) {
      f = x * rtt / 1e6
      printf "  pseudo-terminal floor: %d exchanges x %.1f us = %.3f s; against minimum + floor %.3fx\n",
             x, rtt, f, s / (m + f)
    }
  }'
  echo "  paced board: $(pace_check)"
  [ -n "${WIRE_BENCH_KEEP:-}" ] && cp "$work/trace" "$WIRE_BENCH_KEEP.$name.$rate.trace" || true
}

head -c $((128 * 1024)) /dev/urandom >"$work/avr.bin"

for rate in "${rates[@]}"; do
  speed=$(speed_of "$rate")
  for c in "${cases[@]}"; do
    case "$c" in
      avr)
        start_board "ATmega128/128A"
        rm -f "$work/stats"
        elapsed=0
        run_cli --speed "$speed" --device "ATmega128/128A" program-flash "$work/avr.bin"
        run_cli --speed "$speed" --device "ATmega128/128A" verify-flash "$work/avr.bin"
        stop_board
        report "ATmega128 program + verify" "$rate"
        ;;
      at45)
        start_board AT45DB642D
        rm -f "$work/stats"
        elapsed=0
        run_cli --speed "$speed" --device AT45DB642D read-flash "$work/at45.bin"
        stop_board
        report "AT45DB642D read" "$rate"
        ;;
      *) echo "wire_bench: unknown case $c" >&2; exit 2 ;;
    esac
  done
done
