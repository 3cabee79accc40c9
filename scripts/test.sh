#!/usr/bin/env bash
# Sets up, builds and runs every test, then the Windows cross build of the core under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --preset default -j "$(nproc)"
# The core again, cross-built for Windows and run under Wine; NOMEVA_SKIP_WINDOWS=1 leaves it out.
if [ "${NOMEVA_SKIP_WINDOWS:-0}" != 1 ]; then
  bash scripts/test-windows.sh
fi
