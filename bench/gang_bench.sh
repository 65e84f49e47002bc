#!/usr/bin/env bash
# Several boards at once against one: program + verify of a full ATmega128 (128 KiB of random
# bytes) at 921600 baud on BOARDS paced virtual boards with one torvu-cli (one worker a board),
# beside the same on one board alone. Prints both wall times, their ratio (goal: 1.10 or less)
# and torvu-cli's CPU time per board (user + system; goal: under 5% of one core, i.e. of the
# run's wall time). The virtual boards are processes of their own: their CPU is not counted.
#   bench/gang_bench.sh [BUILD_DIR] [BOARDS]     (default: build-tests, 8)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-tests}"
boards="${2:-8}"
cli="$PWD/$build/src/cli/torvu-cli"
sim="$PWD/$build/src/sim/torvu-boardsim"
for tool in "$cli" "$sim"; do
  [ -x "$tool" ] || { echo "gang_bench: $tool is missing (build first)" >&2; exit 2; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config"
head -c $((128 * 1024)) /dev/urandom >"$work/image.bin"

ports=()
for i in $(seq "$boards"); do
  "$sim" --part ATmega128/128A --pace --link "$work/tty$i" >"$work/board$i.log" 2>&1 &
  pids+=($!)
  ports+=(--port "$work/tty$i")
done
for i in $(seq "$boards"); do
  for _ in $(seq 100); do [ -e "$work/tty$i" ] && break; sleep 0.05; done
done

# Runs torvu-cli with `args`; sets `wall_ms` and `cpu_ms` (the process's own user + system).
run() {
  local start end
  start=$(date +%s%N)
  local TIMEFORMAT="%U %S"  # bash's own clock of the child's user and system time
  { time "$cli" --speed 2 --device ATmega128/128A --yes "$@" >"$work/out" 2>&1; } 2>"$work/cpu" ||
    { cat "$work/out" >&2; echo "gang_bench: the run failed" >&2; exit 1; }
  end=$(date +%s%N)
  wall_ms=$(((end - start) / 1000000))
  cpu_ms=$(awk '{ printf "%d", ($1 + $2) * 1000 }' "$work/cpu")
}

run --port "$work/tty1" program-flash "$work/image.bin"
one_ms=$wall_ms
run --port "$work/tty1" verify-flash "$work/image.bin"
one_ms=$((one_ms + wall_ms))

run "${ports[@]}" program-flash "$work/image.bin"
gang_ms=$wall_ms
gang_cpu=$cpu_ms
run "${ports[@]}" verify-flash "$work/image.bin"
gang_ms=$((gang_ms + wall_ms))
gang_cpu=$((gang_cpu + cpu_ms))

awk -v one="$one_ms" -v gang="$gang_ms" -v cpu="$gang_cpu" -v n="$boards" 'BEGIN {
  printf "one board:   program + verify %6.2f s\n", one / 1000
  printf "%d boards:    program + verify %6.2f s   ratio %.3f (goal 1.10)\n", n, gang / 1000, gang / one
  printf "torvu-cli CPU: %.2f s in all, %.2f s a board = %.1f%% of one core a board (goal 5%%)\n",
         cpu / 1000, cpu / 1000 / n, 100 * cpu / n / gang
}'
