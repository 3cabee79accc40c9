#!/usr/bin/env bash
# Configures (once) and builds the default preset inside the checkout.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/default/build.ninja ]; then
  cmake --preset default
fi
cmake --build --preset default -j "$(nproc)"
