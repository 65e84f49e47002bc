#!/usr/bin/env bash
# Installs what is missing, builds TORVU and runs its main job. Without a real board on the
# stored port, a virtual board with an ATmega8 stands in for it: the window (or, without a
# display, torvu-cli) programs, verifies and reads back the bundled example firmware.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DTORVU_BUILD_TESTS=OFF -DTORVU_BUILD_BENCH=OFF

bin=build/src
work=$(mktemp -d)
board=""
cleanup() {
  [ -n "$board" ] && kill "$board" 2>/dev/null && wait "$board" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# With a window, the virtual board keeps the pace of a real line, so the progress is seen.
pace=()
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then pace=(--pace); fi
"$bin/sim/torvu-boardsim" --part ATmega8/8A "${pace[@]}" --link "$work/board" > "$work/board.out" &
board=$!
for _ in $(seq 50); do [ -e "$work/board" ] && break; sleep 0.1; done
echo "Virtual board with an ATmega8 on $(head -n1 "$work/board.out")"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # The window gets settings of its own in the temporary folder: COM1 is the virtual board,
  # at 115200 baud. The user's own settings (~/.config/TORVU) stay as they are.
  mkdir -p "$work/config/TORVU"
  cat > "$work/config/TORVU/torvu.ini" <<INI
[Connect]
COM=1
HighSpeed=1
[Language]
Russian=0
[Ports]
COM1=$work/board
INI
  if [ "$#" -eq 0 ]; then set -- examples/blink.qx2; fi
  XDG_CONFIG_HOME="$work/config" "$bin/ui/torvu" "$@"
  exit 0
fi

echo "No display: the same round through torvu-cli."
cli=("$bin/cli/torvu-cli" --port "$work/board" --device ATmega8/8A)
set -x
"${cli[@]}" program-flash examples/blink-atmega8.hex
"${cli[@]}" verify-flash examples/blink-atmega8.hex
"${cli[@]}" read-flash "$work/readback.hex"
"${cli[@]}" signature
set +x
