#!/usr/bin/env bash
# The Windows build under Wine: builds the core, torvu-cli.exe and the Windows unit tests with
# mingw-w64, runs the unit tests under Wine, then runs torvu-cli.exe against the virtual board
# of the Linux build through Wine's COM1 and compares everything with the Linux torvu-cli's
# run: the texts, the file read back and the board's wire trace (bytes and rates, in order).
# Last, torvu-cli.exe serve on two virtual boards, driven from Linux (tests/windows/serve_client.py).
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
# dosdevices/com1 symlink from it (made here too, so it is there before the next start). COM2 is
# the second board of the service's run.
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$work/board" /f >/dev/null 2>&1
"$wine" reg add 'HKLM\Software\Wine\Ports' /v COM2 /t REG_SZ /d "$work/board2" /f >/dev/null 2>&1
ln -sfn "$work/board" "$WINEPREFIX/dosdevices/com1"
ln -sfn "$work/board2" "$WINEPREFIX/dosdevices/com2"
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

# torvu-cli serve under Wine, without a store, on two virtual boards (COM1, COM2): a client from
# Linux (tests/windows/serve_client.py) reads the boards, starts parts over HTTP and over the
# line dialect, and sends Ctrl-C during a last part, which the service cancels before it ends.
# Windows has no SIGTERM: Wine ends the program on it at once, as TerminateProcess does, and
# the boards stay usable.
serve_boards=()
start_serve_boards() {
  rm -f "$work/board" "$work/board2"
  "$linux/src/sim/torvu-boardsim" --part ATmega8/8A --link "$work/board" --serial 1020304001 > "$work/board.out" &
  serve_boards=($!)
  "$linux/src/sim/torvu-boardsim" --part ATmega8/8A --link "$work/board2" --serial 1020304002 > "$work/board2.out" &
  serve_boards+=($!)
  for _ in $(seq 100); do [ -e "$work/board" ] && [ -e "$work/board2" ] && break; sleep 0.05; done
}
stop_serve_boards() {
  kill "${serve_boards[@]}" 2>/dev/null || true
  wait "${serve_boards[@]}" 2>/dev/null || true
  serve_boards=()
}
serve_pid=""
exe="$PWD/$windows/src/cli/torvu-cli.exe"
start_serve() {  # output file, torvu-cli arguments...
  local out="$1"
  shift
  (cd "$folder" && exec "$wine" "$exe" "$@") > "$out" 2>&1 &
  serve_pid=$!
  for _ in $(seq 200); do grep -q "^serving" "$out" && break; kill -0 "$serve_pid" 2>/dev/null || break; sleep 0.1; done
}
# Waits up to 20 s for the service to end: `code` is its status, or 255 when it had not ended.
end_of_serve() {
  for _ in $(seq 200); do kill -0 "$serve_pid" 2>/dev/null || break; sleep 0.1; done
  code=0
  if kill -0 "$serve_pid" 2>/dev/null; then
    kill -KILL "$serve_pid" 2>/dev/null || true
    wait "$serve_pid" 2>/dev/null || true
    code=255
  else
    wait "$serve_pid" || code=$?
  fi
}
serve_failed() {  # what, output file
  tr -d '\r' < "$2" >&2
  echo "serve under Wine: $1" >&2
  status=1
}
start_serve_boards
start_serve "$work/serve.out" --port COM1 --port COM2 --project проект.qx2 serve --listen 127.0.0.1:0 --ascii 0
ports=$(tr -d '\r' < "$work/serve.out" | sed -n 's|^serving 2 board(s) on http://127.0.0.1:\([0-9]*\)/ and the line dialect on 127.0.0.1:\([0-9]*\)$|\1 \2|p')
if [ -z "$ports" ]; then
  serve_failed "it did not start" "$work/serve.out"
  kill -KILL "$serve_pid" 2>/dev/null || true
else
  # shellcheck disable=SC2086
  python3 tests/windows/serve_client.py parts $ports "$serve_pid" || status=1
  end_of_serve
  if [ "$code" -ne 0 ] || ! tr -d '\r' < "$work/serve.out" | grep -q '^stopped$'; then
    serve_failed "Ctrl-C did not end it cleanly (status $code)" "$work/serve.out"
  else
    echo "serve: Ctrl-C ends it cleanly"
  fi
fi
# Off loopback: a token file only its owner may read is taken (and its token asked for), one
# that everyone may read is refused before any board is opened; then SIGTERM during a part.
printf '0123456789abcdef-wine\n' > "$work/token"
chmod 600 "$work/token"
start_serve "$work/serve-token.out" --port COM1 --port COM2 --project проект.qx2 serve --listen 0.0.0.0:0 \
  --token-file "Z:$work/token"
port=$(tr -d '\r' < "$work/serve-token.out" | sed -n 's|^serving 2 board(s) on http://0.0.0.0:\([0-9]*\)/ (token required)$|\1|p')
if [ -z "$port" ]; then
  serve_failed "it did not start off loopback with a token file only its owner may read" "$work/serve-token.out"
else
  python3 tests/windows/serve_client.py token "$port" 0123456789abcdef-wine || status=1
fi
kill -TERM "$serve_pid" 2>/dev/null || true
end_of_serve
"$wine" "$exe" --port COM1 --device ATmega8/8A signature > "$work/after-serve" 2>&1 || true
stop_serve_boards
if [ "$code" -eq 255 ] || ! grep -q "Signature: 1E 93 07" "$work/after-serve"; then
  serve_failed "SIGTERM did not end it (status $code) or the board did not answer afterwards" "$work/after-serve"
else
  echo "serve: SIGTERM ends it (status $code); the board answers the next command"
fi
chmod 644 "$work/token"
# Refused before any board is opened: a token file others may read, a store (not in this
# build), a port of the line dialect that another program holds. No boards needed.
python3 -c 'import socket, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
print(s.getsockname()[1], flush=True)
time.sleep(60)' > "$work/holder" &
holder=$!
for _ in $(seq 100); do [ -s "$work/holder" ] && break; sleep 0.05; done
held=$(cat "$work/holder")
for refused in "token:others than its owner may read" "store:has no SQLite store" \
               "port:cannot listen on 127.0.0.1:$held: Address already in use"; do
  what="${refused%%:*}"
  expected="${refused#*:}"
  case "$what" in
    token) args=(--port COM1 --project проект.qx2 serve --listen 0.0.0.0:0 --token-file "Z:$work/token") ;;
    store) args=(--port COM1 --project проект.qx2 --store "sqlite:Z:$work/line.db" serve) ;;
    port) args=(--port COM1 --project проект.qx2 serve --ascii "$held") ;;
  esac
  code=0
  (cd "$folder" && timeout 60 "$wine" "$exe" "${args[@]}") > "$work/refused" 2>&1 || code=$?
  if [ "$code" -ne 1 ] || ! grep -q "$expected" "$work/refused"; then
    serve_failed "the $what was not refused with '$expected' (status $code)" "$work/refused"
  else
    echo "serve: refused with '$(tr -d '\r' < "$work/refused" | head -n1)'"
  fi
done
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
t7=$(date +%s)
echo "serve under Wine: $((t7 - t6)) s"

echo "Windows end to end: $((t7 - t3)) s (Linux round $((t4 - t3)) s, Windows round $((t5 - t4)) s)"
echo "Windows part in all: $((t7 - t0)) s"
[ "$status" -eq 0 ] && echo "1 passed, 0 failed: Windows torvu-cli under Wine" || echo "0 passed, 1 failed: Windows torvu-cli under Wine"
exit "$status"
