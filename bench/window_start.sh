#!/usr/bin/env bash
# How long the window takes to appear, beside a bare Qt window of the same size (Qt's own start
# is the floor): from the start of the process to its first paint, under Xvfb, median of RUNS
# runs taken in turns. Goal: within 1.15x of the bare window.
#   bench/window_start.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-21}"
torvu="$PWD/$build/src/ui/torvu"
bare="$PWD/$build/bench/bare_window"
for tool in "$torvu" "$bare"; do
  [ -x "$tool" ] || { echo "window_start: $tool is missing (build first)" >&2; exit 2; }
done
command -v Xvfb >/dev/null || { echo "window_start: Xvfb is missing (apt-get install xvfb)" >&2; exit 2; }
work=$(mktemp -d)
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
export DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/config"
connect_section=Connect

once() {  # PROGRAM [ARGS]: milliseconds from exec to the first paint
  rm -f "$work/painted"
  local start
  start=$(date +%s%N)
  TORVU_FIRST_PAINT_FILE="$work/painted" "$@" >/dev/null 2>&1 || true
  [ -s "$work/painted" ] || { echo "window_start: $1 never painted" >&2; exit 1; }
  echo $((($(cat "$work/painted") - start) / 1000))
}

# A machine that has run the program before: the port is chosen, so no first-run question.
mkdir -p "$XDG_CONFIG_HOME/TORVU"
printf '[%s]\nCOM=1\nHighSpeed=1\n' "$connect_section" >"$XDG_CONFIG_HOME/TORVU/torvu.ini"

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

once "$torvu" >/dev/null  # a first run, to warm the caches
: >"$work/torvu" && : >"$work/bare" && : >"$work/text"
for _ in $(seq "$runs"); do
  once "$torvu" >>"$work/torvu"
  once "$bare" 896 478 >>"$work/bare"
  once "$bare" 896 478 text >>"$work/text"
done
ours=$(median <"$work/torvu")
floor=$(median <"$work/bare")
text=$(median <"$work/text")
awk -v a="$ours" -v b="$floor" -v c="$text" -v n="$runs" 'BEGIN {
  printf "window start (median of %d): torvu %.1f ms, bare Qt window %.1f ms, %.2fx %s\n",
         n, a / 1000, b / 1000, a / b, (a / b <= 1.15 ? "(goal 1.15x met)" : "(goal 1.15x)")
  printf "  a bare window with one line of text (its font found and loaded): %.1f ms, torvu %.2fx of it\n",
         c / 1000, a / c
}'
