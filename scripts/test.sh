#!/usr/bin/env bash
# Sets up, builds and runs every test, then the Windows cross build of the core under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
ctest --preset default -j "$(nproc)"
# The core again, cross-built for Windows and run under Wine (NOMEVA_WINDOWS=0 leaves it out).
# The first run on a machine builds the MinGW libraries (about 11 minutes on 2 busy cores).
if [ "${NOMEVA_WINDOWS:-1}" != 0 ]; then
  bash scripts/test-windows.sh
fi
