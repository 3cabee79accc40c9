#!/usr/bin/env bash
# Installs the Debian 12 packages that Nomeva needs to build, test and run (only those missing).
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-multimedia-dev libqt6svg6-dev qt6-qpa-plugins
  libsqlite3-dev nlohmann-json3-dev libutf8proc-dev brotli libbrotli-dev
  libhpdf-dev libpng-dev poppler-utils
  libespeak-ng-dev espeak-ng-data
  libcurl4-openssl-dev libssl-dev libsamplerate0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-noto-color-emoji fonts-symbola
  # walking the window as a screen reader does: the AT-SPI bus and real key presses under Xvfb
  xdotool openbox at-spi2-core dbus dbus-x11 python3-gi gir1.2-atspi-2.0
  # a sound server with a pipe source, so the microphone path runs without a sound card
  pulseaudio pulseaudio-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installo i pacchetti mancanti: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
