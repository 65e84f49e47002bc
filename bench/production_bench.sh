#!/usr/bin/env bash
# The production store under load: 8 stations at once, each taking PARTS serial numbers as
# autoprogram does (reserve, mark used, log the part), on a SQLite file and on a throw-away
# PostgreSQL cluster (the tests' cluster: fsync off). Prints the wall time and the parts per second of each back end.
# Usage: bench/production_bench.sh [BUILD_DIR] [PARTS]   (BUILD_DIR with the tests built)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-tests}"
parts="${2:-200}"
station="$build/tests/production/production_station"
[ -x "$station" ] || { echo "no $station: build the tests first (scripts/test.sh)" >&2; exit 1; }
work=$(mktemp -d)
cluster="$work/pg"
chmod 755 "$work"
trap 'bash tests/production/pg_cluster.sh stop "$cluster" >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

run() {
  local name="$1" url="$2"
  "$station" "$url" warmup 1 >/dev/null  # the schema is made before the clock starts
  local start end pids=()
  start=$(date +%s%N)
  for i in 1 2 3 4 5 6 7 8; do
    "$station" "$url" line "$parts" >"$work/$name.$i" &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p"; done
  end=$(date +%s%N)
  local total distinct ms
  total=$(cat "$work/$name".* | wc -l)
  distinct=$(sort -u "$work/$name".* | wc -l)
  ms=$(((end - start) / 1000000))
  printf '%-10s 8 stations x %d parts: %6d ms, %7.1f parts/s, %d numbers, %d distinct\n' \
    "$name" "$parts" "$ms" "$(awk -v t="$total" -v m="$ms" 'BEGIN { print t * 1000 / m }')" "$total" "$distinct"
}

run sqlite "sqlite:$work/line.db"
bash tests/production/pg_cluster.sh start "$cluster"
run postgresql "$(cat "$cluster/url")"
