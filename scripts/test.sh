#!/usr/bin/env bash
# Installs what is missing, builds TORVU with its tests and runs the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
dir="${TORVU_TEST_BUILD:-build-tests}"
bash scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORVU_BUILD_TESTS=ON "$@"
export QT_QPA_PLATFORM=offscreen
# The slow whole-process cases (the largest part's whole memory) run in this build only, not
# under the sanitizers.
export TORVU_SLOW_TESTS=1
# The dashboard's test drives the page in headless Chromium: in this build only.
bash scripts/install-deps.sh --browser
export TORVU_BROWSER_TESTS=1
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 300
