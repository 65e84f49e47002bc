# Timing shared by the benchmarks that race torvu-cli against another tool: source it.

timing_file=$(mktemp)
trap 'rm -f "$timing_file"' EXIT

# Runs a command and sets `wall_us` to its wall time and `cpu_us` to the processor time it took
# (user and system), in microseconds. With `run_timed` (build/bench/run_timed) set, the command is
# started without a shell's fork and timed to the microsecond; otherwise bash's `time` keyword
# times it to the millisecond, with the shell's fork of the child in its processor time.
timed() {
  if [ -n "${run_timed:-}" ]; then
    local line
    line=$("$run_timed" "$@")
    read -r _ wall_us _ cpu_us _ <<<"$line"
    return
  fi
  local TIMEFORMAT='%3R %3U %3S' real user system
  { time "$@" >/dev/null 2>&1; } 2>"$timing_file"
  read -r real user system <"$timing_file"
  wall_us=$((10#${real/./} * 1000))
  cpu_us=$(((10#${user/./} + 10#${system/./}) * 1000))
}

# Runs torvu-cli (the command in `ours`) and the other tool (in `theirs`) `runs` times in pairs,
# one right after the other, so that both meet the same load of a shared machine; which one goes
# first changes from pair to pair. A run before the pairs brings the files into the cache. Sets
# the medians of the runs (ours_wall, ours_cpu, theirs_wall, theirs_cpu, in microseconds) and
# of the pairs' ratios, theirs to ours (wall_ratio, cpu_ratio).
paired_runs() {
  local runs=${1:-11} pairs="" i ow oc tw tc
  timed "${ours[@]}"
  timed "${theirs[@]}"
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      timed "${ours[@]}"; ow=$wall_us oc=$cpu_us
      timed "${theirs[@]}"; tw=$wall_us tc=$cpu_us
    else
      timed "${theirs[@]}"; tw=$wall_us tc=$cpu_us
      timed "${ours[@]}"; ow=$wall_us oc=$cpu_us
    fi
    pairs+="$ow $oc $tw $tc"$'\n'
  done
  read -r ours_wall ours_cpu theirs_wall theirs_cpu wall_ratio cpu_ratio < <(printf '%s' "$pairs" | awk '
    function median(a, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    # A run too short for the clock counts as one millisecond.
    function floor1(x) { return x > 0 ? x : 1000 }
    { n++; ow[n] = $1; oc[n] = $2; tw[n] = $3; tc[n] = $4; rw[n] = $3 / floor1($1); rc[n] = $4 / floor1($2) }
    END { printf "%d %d %d %d %.2f %.2f\n", median(ow, n), median(oc, n), median(tw, n), median(tc, n), median(rw, n), median(rc, n) }')
}

# One line of figures: name, the other tool's name, and the goals for the wall and the processor
# ratio (0: none).
report_pairs() {
  local name=$1 tool=$2 wall_goal=$3 cpu_goal=$4
  awk -v n="$name" -v o="$tool" -v ow="$ours_wall" -v oc="$ours_cpu" -v tw="$theirs_wall" -v tc="$theirs_cpu" \
      -v rw="$wall_ratio" -v rc="$cpu_ratio" -v gw="$wall_goal" -v gc="$cpu_goal" 'BEGIN {
    verdict = ""
    if (gw > 0) verdict = verdict sprintf("  wall goal %dx: %s", gw, rw >= gw ? "met" : "NOT met")
    if (gc > 0) verdict = verdict sprintf("  cpu goal %dx: %s", gc, rc >= gc ? "met" : "NOT met")
    printf "%-20s torvu-cli wall %6.1f ms cpu %6.1f ms   %s wall %7.1f ms cpu %7.1f ms   wall %5.1fx  cpu %5.1fx%s\n",
           n, ow / 1000, oc / 1000, o, tw / 1000, tc / 1000, rw, rc, verdict
  }'
}
