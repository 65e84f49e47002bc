#!/usr/bin/env bash
# Builds the core, torvu-cli and the virtual board with sanitizers and runs their tests:
#   bash scripts/sanitize.sh address,undefined
#   bash scripts/sanitize.sh thread
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-address,undefined}"
dir="build-san-${kind//,/-}"
bash scripts/install-deps.sh
# Under the thread sanitizer the window's tests run too (offscreen): its worker threads share
# images with the hex panes. The toolkit is not built with the sanitizer; what it does inside
# its own libraries is left out through tests/tsan-qt.supp, which names only those libraries,
# and Qt is kept off glib's event loop (QT_NO_GLIB), whose threads the sanitizer cannot follow.
# TORVU_TSAN_UI=0 leaves the window out.
ui=OFF
[ "$kind" = thread ] && [ "${TORVU_TSAN_UI:-1}" = 1 ] && ui=ON
# The window's tests run with one font here; test.sh runs them with both.
bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Debug -DTORVU_SANITIZE="$kind" \
  -DTORVU_BUILD_UI="$ui" -DTORVU_BUILD_BENCH=OFF -DTORVU_BUILD_TESTS=ON -DTORVU_UI_TEST_FONTS="DejaVu Sans Mono"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan-qt.supp"
export QT_QPA_PLATFORM=offscreen QT_NO_GLIB=1
# The service's whole-process cases (torvu-cli serve on four boards) run here on SQLite under the
# address sanitizer; their PostgreSQL runs stay in test.sh's build, as the slowest whole-process
# cases do. Under the thread sanitizer they are left out: the HTTP library is Debian's, built
# without it, and runs the service's connections on its own threads.
skip='^Stores/ServiceTest\..*/Postgres'
[ "$kind" = thread ] && skip='^Stores/ServiceTest\.'
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600 -E "$skip"
