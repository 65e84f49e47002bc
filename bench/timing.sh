# Timing shared by the benchmarks that race torvu-cli against another tool: source it.

# Runs a command and sets `us` to its wall time in microseconds. Bash's own clock costs
# nothing; `date`, or any $(...), would add the start of a process to every run of the faster
# program as much as to the slower one.
timed() {
  local start end
  if [ -n "${EPOCHREALTIME:-}" ]; then
    start=${EPOCHREALTIME/[.,]/}
    "$@" >/dev/null 2>&1
    end=${EPOCHREALTIME/[.,]/}
    us=$((10#$end - 10#$start))
  else
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    us=$(((end - start) / 1000))
  fi
}

# Best of five runs of torvu-cli (the command in `ours`) and of the other tool (in `theirs`),
# taken in turns so that both meet the same load of the machine. Sets ours_us and theirs_us.
best_of_five() {
  ours_us="" theirs_us=""
  local us
  for _ in 1 2 3 4 5; do
    timed "${ours[@]}"
    if [ -z "$ours_us" ] || [ "$us" -lt "$ours_us" ]; then ours_us=$us; fi
    timed "${theirs[@]}"
    if [ -z "$theirs_us" ] || [ "$us" -lt "$theirs_us" ]; then theirs_us=$us; fi
  done
}
