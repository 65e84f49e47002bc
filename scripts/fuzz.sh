#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (address and undefined-behaviour sanitizers)
# and runs each for SECONDS seconds, starting from its seed corpus in fuzz/corpus/<target>:
#   bash scripts/fuzz.sh SECONDS [TARGET...]
# Prints one line per target; exits non-zero when a target finds a fault (its input is kept
# in build-fuzz/findings/). Set FUZZ_RUNS=N to stop each target after N runs instead.
# FUZZ_SANITIZE chooses the sanitizers (default address,undefined). A long run may use
# FUZZ_SANITIZE=undefined, about three times faster, and then replay the corpus it grew under
# the default build with FUZZ_RUNS=0, which runs every input of the corpus once; FUZZ_CORPUS
# names the folder of working corpora (default BUILD/corpus) so that both builds share one.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:?usage: fuzz.sh SECONDS [TARGET...]}"
shift
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*_fuzz.cpp; do
    t="${f#fuzz/}"
    targets+=("${t%_fuzz.cpp}")
  done
fi

# clang, and libFuzzer with the sanitizer run-time libraries, from Debian's packages.
packages=(clang libclang-rt-14-dev cmake ninja-build)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

sanitize="${FUZZ_SANITIZE:-address,undefined}"
dir="${TORVU_FUZZ_BUILD:-build-fuzz}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd .. && pwd)}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja "${launcher[@]}" -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVU_SANITIZE="$sanitize" -DTORVU_BUILD_FUZZERS=ON \
  -DTORVU_BUILD_UI=OFF -DTORVU_BUILD_TESTS=OFF -DTORVU_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]/%/_fuzz}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
status=0
for t in "${targets[@]}"; do
  # New inputs go to the working corpus; the seeds in the repository stay as they are.
  work="${FUZZ_CORPUS:-$dir/corpus}/$t"
  findings="$dir/findings"
  mkdir -p "$work" "$findings"
  log="$dir/$t.log"
  limit=(-max_total_time="$seconds")
  [ -n "${FUZZ_RUNS:-}" ] && limit=(-runs="$FUZZ_RUNS")
  set +e
  "$dir/fuzz/${t}_fuzz" "${limit[@]}" -timeout=10 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$findings/$t-" "$work" "fuzz/corpus/$t" >"$log" 2>&1
  rc=$?
  set -e
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  if [ $rc -eq 0 ]; then
    echo "$t: ${runs:-0} runs, no finding"
  else
    artifact="$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)"
    echo "$t: finding after ${runs:-?} runs: ${artifact:-see $log}"
    status=1
  fi
done
exit $status
