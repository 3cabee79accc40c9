#!/usr/bin/env bash
# Installs the Debian 12 packages that Nomeva needs to build, test and run (only those missing),
# and the deb-src entry the Windows libraries are built from. Any failure prints one Italian line
# saying what failed and what to do.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

packages=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-svg-dev qt6-qpa-plugins qt6-translations-l10n
  libsqlite3-dev nlohmann-json3-dev libutf8proc-dev brotli libbrotli-dev
  libhpdf-dev libpng-dev poppler-utils
  libespeak-ng-dev espeak-ng-data
  libcurl4-openssl-dev libssl-dev libsamplerate0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core fonts-noto-color-emoji fonts-symbola
  # walking the window as a screen reader does: the AT-SPI bus and real key presses under Xvfb
  xdotool openbox at-spi2-core dbus dbus-x11 python3-gi gir1.2-atspi-2.0
  # a sound server with a pipe source, so the microphone path runs without a sound card
  pulseaudio pulseaudio-utils
  # the Windows cross build of the core and its tests under Wine (scripts/test-windows.sh);
  # dpkg-dev and tcl unpack and prepare Debian's sources of its libraries
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64 dpkg-dev tcl
)

step="preparazione"
hint="rieseguire lo script e leggere i messaggi sopra"
trap 'echo "Preparazione non riuscita: ${step}. ${hint}." >&2' ERR

if ! command -v apt-get >/dev/null || ! command -v dpkg-query >/dev/null; then
  step="apt-get e dpkg non ci sono"
  hint="questi script richiedono Debian 12 (o una sua derivata con apt)"
  false
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    step="servono i permessi di amministratore e sudo non è installato"
    hint="eseguire come root, oppure installare sudo e aggiungere l'utente al gruppo sudo"
    false
  fi
  sudo_cmd=(sudo)
fi

missing_packages() {
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
mapfile -t missing < <(missing_packages)

# The MinGW libraries are built from Debian's source packages: apt needs a deb-src entry for
# the mirror the machine already uses.
need_update=0
src_list=/etc/apt/sources.list.d/nomeva-deb-src.sources
if [ ! -f "$src_list" ] && ! bash "$here/apt-sources.sh" has-src; then
  step="lettura delle sorgenti di apt in /etc/apt"
  hint="controllare che /etc/apt/sources.list o /etc/apt/sources.list.d/*.sources siano leggibili"
  mirror="$(bash "$here/apt-sources.sh" mirror)"
  signed_by="$(bash "$here/apt-sources.sh" signed-by)"
  if [ -z "$mirror" ]; then
    mirror=http://deb.debian.org/debian
    echo "Nessun mirror Debian 12 trovato nelle sorgenti di apt: uso $mirror per i pacchetti sorgente." >&2
  fi
  if [ -z "$signed_by" ] && [ -f /usr/share/keyrings/debian-archive-keyring.gpg ]; then
    signed_by=/usr/share/keyrings/debian-archive-keyring.gpg
  fi
  step="scrittura di $src_list"
  hint="servono i permessi di amministratore su /etc/apt/sources.list.d"
  { printf 'Types: deb-src\nURIs: %s\nSuites: bookworm bookworm-updates\nComponents: main\n' "$mirror"
    [ -z "$signed_by" ] || printf 'Signed-By: %s\n' "$signed_by"
  } | "${sudo_cmd[@]}" tee "$src_list" >/dev/null
  need_update=1
fi
# A deb-src entry whose index was never fetched (or was cleaned since) reads as no sources.
if [ $need_update -eq 0 ] && [ -z "$(apt-cache showsrc --only-source sqlite3 2>/dev/null | sed -n 's/^Version: //p')" ]; then
  need_update=1
fi

if [ ${#missing[@]} -eq 0 ] && [ $need_update -eq 0 ]; then
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
step="aggiornamento degli indici dei pacchetti (apt-get update)"
hint="controllare la connessione a internet e le sorgenti in /etc/apt, poi rieseguire"
"${sudo_cmd[@]}" apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installo i pacchetti mancanti: ${missing[*]}"
  step="installazione dei pacchetti (${missing[*]})"
  hint="controllare la connessione e lo spazio libero su disco, poi rieseguire"
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  # A name apt resolves to another package (a virtual one) would read as missing at every run.
  mapfile -t still < <(missing_packages)
  if [ ${#still[@]} -gt 0 ]; then
    step="dopo l'installazione mancano ancora: ${still[*]}"
    hint="nella lista di scripts/setup.sh va il nome del pacchetto reale (apt-cache show NOME)"
    false
  fi
fi
