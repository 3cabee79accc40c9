#!/usr/bin/env bash
# Sets up, builds and starts Nomeva.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Nessuno schermo disponibile (DISPLAY non impostato): Nomeva è compilato in build/default/src/host/nomeva ma non può aprire la finestra qui." >&2
  echo "Per provarlo senza schermo: xvfb-run build/default/src/host/nomeva" >&2
  exit 1
fi
exec build/default/src/host/nomeva "$@"
