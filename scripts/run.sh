#!/usr/bin/env bash
# Installs what is missing, builds TORVU and runs its main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DTORVU_BUILD_TESTS=OFF -DTORVU_BUILD_BENCH=OFF

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/src/ui/torvu "$@"
fi
echo "No display: the window needs one. The parts TORVU programs:"
./build/src/cli/torvu-cli devices --verbose
