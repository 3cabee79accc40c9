#!/usr/bin/env bash
# The mirror detection of the setup over the apt layouts a Debian 12 machine may have, each
# written into a scratch root: mirror found, keyring, and whether a deb-src entry exists already.
set -uo pipefail
script="$(cd "$(dirname "$0")/../../scripts" && pwd)/apt-sources.sh"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
failures=0

# layout NAME: files are written by the caller into $root/etc/apt; expect MIRROR KEYRING HAS_SRC
check() { # name, expected mirror, expected keyring, expected has-src (yes/no)
  local got_mirror got_key got_src
  got_mirror="$(bash "$script" --root "$root" mirror 2>&1)" || got_mirror="(exit $?) $got_mirror"
  got_key="$(bash "$script" --root "$root" signed-by 2>&1)" || got_key="(exit $?) $got_key"
  if bash "$script" --root "$root" has-src; then got_src=yes; else got_src=no; fi
  if [ "$got_mirror" != "$2" ] || [ "$got_key" != "$3" ] || [ "$got_src" != "$4" ]; then
    echo "FAIL $1: mirror '$got_mirror' (want '$2'), keyring '$got_key' (want '$3'), deb-src $got_src (want $4)"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}
new_root() { root="$scratch/$1"; mkdir -p "$root/etc/apt/sources.list.d"; }

new_root one-line-only
cat >"$root/etc/apt/sources.list" <<'EOF'
deb http://deb.debian.org/debian bookworm main
EOF
check "sources.list only (debootstrap minbase)" http://deb.debian.org/debian "" no

new_root deb822-only
cat >"$root/etc/apt/sources.list.d/debian.sources" <<'EOF'
Types: deb
# http://snapshot.debian.org/archive/debian/20250520T000000Z
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
check "deb822 .sources only (container image)" http://deb.debian.org/debian /usr/share/keyrings/debian-archive-keyring.gpg no

new_root security-first
cat >"$root/etc/apt/sources.list" <<'EOF'
# security first, then the mirror with options in brackets
deb http://security.debian.org/debian-security bookworm-security main
deb [ arch=amd64 signed-by=/etc/apt/keyrings/it.gpg ] http://ftp.it.debian.org/debian/ bookworm main contrib non-free-firmware
EOF
cat >"$root/etc/apt/sources.list.d/extra.list" <<'EOF'
deb https://packages.cloud.google.com/apt cloud-sdk-bookworm main
EOF
check "both, other mirror, options, extra .list" http://ftp.it.debian.org/debian /etc/apt/keyrings/it.gpg no

new_root proxy-mirror
cat >"$root/etc/apt/sources.list.d/mirror.list" <<'EOF'
deb http://10.0.0.5:3142/pub/debian-archive bookworm main
EOF
cat >"$root/etc/apt/sources.list.d/other.sources" <<'EOF'
Types: deb
URIs: https://deb.nodesource.com/node_20.x
Suites: nodistro
Components: main
EOF
check "mirror not named debian, no sources.list" http://10.0.0.5:3142/pub/debian-archive "" no

new_root disabled-and-src
cat >"$root/etc/apt/sources.list.d/debian.sources" <<'EOF'
Enabled: no
Types: deb
URIs: http://old.example/debian
Suites: bookworm
Components: main

types: deb deb-src
uris: https://mirror.example/debian
suites: bookworm
components: main contrib
signed-by:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 -----END PGP PUBLIC KEY BLOCK-----
EOF
check "disabled entry, deb-src present, embedded key" https://mirror.example/debian "" yes

new_root commented-src
cat >"$root/etc/apt/sources.list" <<'EOF'
deb http://deb.debian.org/debian bookworm main
# deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
EOF
check "deb-src commented out or only for updates" http://deb.debian.org/debian "" no

new_root nothing
check "no source at all" "" "" no

new_root no-main
cat >"$root/etc/apt/sources.list" <<'EOF'
deb http://deb.debian.org/debian bookworm contrib
deb http://deb.debian.org/debian bullseye main
EOF
check "no bookworm main entry" "" "" no

[ $failures -eq 0 ] || { echo "$failures layout(s) failed"; exit 1; }
