#!/usr/bin/env bash
# The Windows build under Wine: builds the core, torvu-cli.exe and the Windows unit tests with
# mingw-w64, runs the unit tests under Wine, then runs torvu-cli.exe against the virtual board
# of the Linux build through Wine's COM1 and compares everything with the Linux torvu-cli's
# run: the texts, the file read back and the board's wire trace (bytes and rates, in order).
#   bash scripts/test-windows.sh [LINUX-BUILD-FOLDER]     (default: build-tests)
# The Linux build folder must hold torvu-cli and torvu-boardsim (scripts/test.sh makes it).
set -euo pipefail
cd "$(dirname "$0")/.."
linux="${1:-${TORVU_TEST_BUILD:-build-tests}}"
windows="${TORVU_WINDOWS_BUILD:-build-windows-tests}"
t0=$(date +%s)
bash scripts/build-windows.sh "$windows" -DTORVU_BUILD_TESTS=ON >/dev/null
t1=$(date +%s)
echo "Windows build: $((t1 - t0)) s"

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver

work=$(mktemp -d)
board=""
stop_board() {
  if [ -n "$board" ]; then
    kill "$board" 2>/dev/null || true
    wait "$board" 2>/dev/null || true
    board=""
  fi
}
cleanup() {
  stop_board
  WINEPREFIX="$work/prefix" "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# One throw-away prefix for the whole run: its first start (wineboot) is the slow part. No
# display, no Mono or Gecko installers, no debug chatter.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" DISPLAY=
"$wine" wineboot --init >/dev/null 2>&1
# COM1 is the virtual board: Wine's port table names the board's link, and Wine makes the
# dosdevices/com1 symlink from it (made here too, so it is there before the next start).
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$work/board" /f >/dev/null 2>&1
ln -sfn "$work/board" "$WINEPREFIX/dosdevices/com1"
# Wine reads its port table when it starts; from now on the server stays up for the run, so
# each program starts quickly.
"$wineserver" -k
# The server becomes the session leader that opened the board's pseudo-terminal, so it gets
# the SIGHUP when a board stops, and Debian's build answers that with a dump of its objects.
"$wineserver" -p 2>"$work/wineserver.log"
# The first program after a start brings up Wine's own services, which stay for the run and
# keep the output they were given: they get /dev/null, not a pipe ctest waits on.
"$wine" wineboot >/dev/null 2>&1 </dev/null
t2=$(date +%s)
echo "Wine prefix: $((t2 - t1)) s"

# The unit tests built for Windows, and the layering probes of the Windows build.
(cd "$windows" && ctest --output-on-failure --timeout 300)
t3=$(date +%s)
echo "Windows unit tests under Wine and layering probes: $((t3 - t2)) s"

# The end-to-end run, once with each torvu-cli, each against a fresh virtual board that
# traces the wire. Paths are relative to a folder whose name is not ASCII, and the project is
# found through it, so both programs print the same texts.
folder="$work/проект Müller"
mkdir -p "$folder"
cp examples/blink-atmega8.hex "$folder/прошивка.hex"
sed 's|^Flash=.*|Flash=прошивка.hex|' examples/blink.qx2 > "$folder/проект.qx2"
start_board() {  # trace file
  rm -f "$work/board"
  "$linux/src/sim/torvu-boardsim" --part ATmega8/8A --link "$work/board" --trace "$1" > "$work/board.out" &
  board=$!
  for _ in $(seq 100); do [ -e "$work/board" ] && break; sleep 0.05; done
  [ -e "$work/board" ] || { echo "the virtual board did not start" >&2; exit 1; }
}
run_round() {  # name, torvu-cli command...
  local name="$1"
  shift
  local out="$work/$name"
  mkdir -p "$out"
  start_board "$out/trace"
  (
    cd "$folder"
    for command in "program-flash прошивка.hex" "verify-flash" "read-flash прочитано.hex" "signature"; do
      # shellcheck disable=SC2086
      "$@" --device ATmega8/8A --project проект.qx2 $command
    done
  ) > "$out/texts" 2>&1 || { cat "$out/texts"; echo "torvu-cli ($name) failed" >&2; exit 1; }
  stop_board
  mv "$folder/прочитано.hex" "$out/read.hex"
  cat "$out/texts"
  # Windows writes its texts with CR LF; the time column of the trace and the pseudo-terminal's
  # number differ from run to run.
  tr -d '\r' < "$out/texts" > "$out/texts.lf"
  cut -c14- "$out/trace" | sed 's|/dev/pts/[0-9]*|PTY|' > "$out/wire"
}
run_round linux "$PWD/$linux/src/cli/torvu-cli" --port "$work/board" --speed 2
t4=$(date +%s)
# The Windows program takes its port and speed from its settings under the prefix's
# application data: COM1 at 921600 baud.
appdata="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming"
mkdir -p "$appdata/TORVU"
printf '[Connect]\r\nCOM=1\r\nHighSpeed=2\r\n' > "$appdata/TORVU/torvu.ini"
run_round windows "$wine" "$PWD/$windows/src/cli/torvu-cli.exe"
t5=$(date +%s)

status=0
compare() {  # what, file
  if cmp -s "$work/linux/$2" "$work/windows/$2"; then
    echo "same $1"
  else
    echo "DIFFERENT $1:" >&2
    diff "$work/linux/$2" "$work/windows/$2" | head -20 >&2 || true
    status=1
  fi
}
compare "texts" texts.lf
compare "file read back" read.hex
compare "wire trace ($(wc -l < "$work/linux/wire") lines at $(awk '{print $1}' "$work/linux/wire" | grep -E '^[0-9]+$' | sort -nu | tr '\n' ' ')baud)" wire
# The Flash read back starts with the firmware (the rest is erased).
"$linux/src/cli/torvu-cli" convert "$folder/прошивка.hex" "$work/firmware.bin" >/dev/null
"$linux/src/cli/torvu-cli" convert "$work/linux/read.hex" "$work/read.bin" >/dev/null
if ! cmp -s -n "$(stat -c %s "$work/firmware.bin")" "$work/firmware.bin" "$work/read.bin"; then
  echo "the Flash read back does not hold the firmware" >&2
  status=1
fi
echo "wire time: Linux $(tail -n1 "$work/linux/trace" | awk '{print $1}') s, Windows under Wine $(tail -n1 "$work/windows/trace" | awk '{print $1}') s"

# The settings live under the prefix's application data; the stored port is COM1, and it is
# there.
start_board "$work/ports-trace"
"$wine" "$PWD/$windows/src/cli/torvu-cli.exe" ports > "$work/ports" 2>&1
stop_board
if ! grep -q 'AppData\\Roaming\\TORVU\\torvu.ini' "$work/ports" || ! grep -q '^\* COM1 .*  present' "$work/ports"; then
  cat "$work/ports"
  echo "'ports' under Wine does not show the settings under AppData and COM1 present" >&2
  status=1
fi
# A board that stops answering, from the start or in the middle of a transfer, ends the run
# the same way under both programs (texts and status), within the link's time limits.
for fault in silent stall-after=300; do
  for side in linux windows; do
    rm -f "$work/board"
    "$linux/src/sim/torvu-boardsim" --part ATmega8/8A --link "$work/board" --fault "$fault" > "$work/board.out" &
    board=$!
    for _ in $(seq 100); do [ -e "$work/board" ] && break; sleep 0.05; done
    if [ "$side" = linux ]; then
      cli=("$linux/src/cli/torvu-cli" --port "$work/board")
    else
      cli=("$wine" "$PWD/$windows/src/cli/torvu-cli.exe" --port COM1)
    fi
    begin=$(date +%s)
    code=0
    timeout 60 "${cli[@]}" --speed 2 --device ATmega8/8A read-flash "$work/fault.hex" > "$work/$side.fault" 2>&1 || code=$?
    echo "status $code" >> "$work/$side.fault"
    took=$(( $(date +%s) - begin ))
    stop_board
    tr -d '\r' < "$work/$side.fault" > "$work/$side.fault.lf"
  done
  if cmp -s "$work/linux.fault.lf" "$work/windows.fault.lf" && [ "$took" -lt 30 ]; then
    echo "fault $fault: the same texts and status, $took s under Wine"
  else
    echo "DIFFERENT on fault $fault ($took s under Wine):" >&2
    diff "$work/linux.fault.lf" "$work/windows.fault.lf" | head -20 >&2 || true
    status=1
  fi
done

# Ctrl-C (Wine turns SIGINT into the console's CTRL_C_EVENT) cancels a transfer as the Cancel
# button does, and the board answers the next command at once. The board keeps a real line's
# pace, so the transfer is still running when the interrupt comes.
head -c 8192 /dev/urandom > "$work/random.bin"
rm -f "$work/board"
"$linux/src/sim/torvu-boardsim" --part ATmega8/8A --link "$work/board" --pace > "$work/board.out" &
board=$!
for _ in $(seq 100); do [ -e "$work/board" ] && break; sleep 0.05; done
"$wine" "$PWD/$windows/src/cli/torvu-cli.exe" --speed 0 --device ATmega8/8A program-flash "$work/random.bin" \
  > "$work/cancel" 2>&1 &
cli=$!
for _ in $(seq 200); do grep -q "Connection accepted" "$work/cancel" && break; sleep 0.1; done
sleep 1
kill -INT "$cli"
cancelled=0
wait "$cli" || cancelled=$?
"$wine" "$PWD/$windows/src/cli/torvu-cli.exe" --speed 0 --device ATmega8/8A signature > "$work/after-cancel" 2>&1 || true
stop_board
if [ "$cancelled" -ne 1 ] || ! grep -q "Programming cancelled" "$work/cancel" || ! grep -q "Signature: 1E 93 07" "$work/after-cancel"; then
  cat "$work/cancel" "$work/after-cancel"
  echo "Ctrl-C under Wine did not cancel the transfer cleanly" >&2
  status=1
else
  echo "Ctrl-C cancels the transfer; the board answers the next command"
fi

t6=$(date +%s)
echo "Windows end to end: $((t6 - t3)) s (Linux round $((t4 - t3)) s, Windows round $((t5 - t4)) s)"
echo "Windows part in all: $((t6 - t0)) s"
[ "$status" -eq 0 ] && echo "1 passed, 0 failed: Windows torvu-cli under Wine" || echo "0 passed, 1 failed: Windows torvu-cli under Wine"
exit "$status"
