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
  # the Windows cross build of the core and its tests under Wine (scripts/test-windows.sh);
  # dpkg-dev and tcl unpack and prepare Debian's sources of its libraries
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 dpkg-dev tcl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

# The MinGW libraries are built from Debian's source packages: apt needs the deb-src line of
# the mirror the machine already uses.
need_update=0
src_list=/etc/apt/sources.list.d/nomeva-deb-src.sources
if [ ! -f "$src_list" ]; then
  mirror="$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list 2>/dev/null \
    | grep -v '^[[:space:]]*#' | grep -oE 'https?://[^ ]*/debian/?' | head -1)"
  printf 'Types: deb-src\nURIs: %s\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: %s\n' \
    "${mirror:-http://deb.debian.org/debian}" /usr/share/keyrings/debian-archive-keyring.gpg \
    | "${sudo_cmd[@]}" tee "$src_list" >/dev/null
  need_update=1
fi

if [ ${#missing[@]} -eq 0 ] && [ $need_update -eq 0 ]; then
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installo i pacchetti mancanti: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
