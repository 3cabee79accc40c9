#!/usr/bin/env bash
# Sets up, builds and runs every test, then the Windows cross build of the core under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --preset default -j "$(nproc)"
# The core again, cross-built for Windows and run under Wine. Opt-in (NOMEVA_WINDOWS=1) until the
# whole core passes there; the first run builds the MinGW libraries (about 20-25 minutes).
if [ "${NOMEVA_WINDOWS:-0}" = 1 ]; then
  bash scripts/test-windows.sh
fi
