#!/usr/bin/env bash
# Builds the libraries the Qt-free core needs for Windows (MinGW-w64) from Debian's own source
# packages, once, into a cache folder keyed by the script, the compiler and the source versions.
# Prints the prefix folder on its last line.
#
# On Windows the core needs no espeak-ng (the speech service there is the platform's own) and
# no OpenSSL (SHA-1 comes from the system's BCrypt, TLS from Schannel through curl).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
triple=x86_64-w64-mingw32
cc="$triple-gcc-posix"
cxx="$triple-g++-posix"
jobs="${NOMEVA_MINGW_JOBS:-2}"
sources=(sqlite3 utf8proc brotli libsamplerate curl)

versions=""
for p in "${sources[@]}"; do
  versions+="$p=$(apt-cache showsrc --only-source "$p" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1);"
done
case "$versions" in
  *"=;"*)
    echo "Mancano le sorgenti Debian (deb-src): eseguire scripts/setup.sh" >&2
    exit 1 ;;
esac
key="$({ cat "$0"; "$cxx" --version | head -1; echo "$versions"; dpkg-query -W -f='${Version}' googletest; } \
  | sha256sum | cut -c1-16)"
root="${NOMEVA_MINGW_CACHE:-$HOME/.cache/nomeva-mingw}"
prefix="$root/$key"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/nomeva-mingw.XXXXXX")"
trap 'rm -rf "$work" "$prefix.partial"' EXIT
rm -rf "$prefix.partial"
mkdir -p "$prefix.partial"/{include,lib/pkgconfig,share/cmake}
out="$prefix.partial"
quiet() { nice -n 19 "$@" >"$work/last.log" 2>&1 || { tail -40 "$work/last.log" >&2; return 1; }; }

cd "$work"
# apt-get source unpacks and applies Debian's patches; it needs a folder _apt may write to.
chmod 755 "$work"
quiet apt-get source "${sources[@]}"

toolchain="$here/../cmake/mingw-w64.cmake"
cmake_cross() {
  quiet cmake -G Ninja -S "$1" -B "$2" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$out" -DCMAKE_FIND_ROOT_PATH="$out" -DBUILD_SHARED_LIBS=OFF "${@:3}"
  quiet cmake --build "$2" -j "$jobs"
  quiet cmake --install "$2"
}
pc() { # name, version, cflags, libs
  printf 'prefix=%s\nName: %s\nDescription: %s\nVersion: %s\nCflags: -I${prefix}/include %s\nLibs: -L${prefix}/lib %s\n' \
    "$out" "$1" "$1" "$2" "$3" "$4" >"$out/lib/pkgconfig/$1.pc"
}
compile() { # archive, flags..., then sources after --
  local archive="$1"; shift
  local flags=() objects=()
  while [ "$1" != "--" ]; do flags+=("$1"); shift; done
  shift
  for f in "$@"; do
    local o="$work/obj/$(basename "$archive" .a)/$(echo "$f" | tr '/' '_').o"
    mkdir -p "$(dirname "$o")"
    quiet "$cc" -O2 "${flags[@]}" -c "$f" -o "$o"
    objects+=("$o")
  done
  quiet "$triple-ar" rcs "$out/lib/$archive" "${objects[@]}"
}

# SQLite: the amalgamation is generated with the host compiler and tclsh, then cross-compiled.
d="$(ls -d sqlite3-*/)"
mkdir -p sqlite-host
(cd sqlite-host && quiet "$work/$d/configure" --disable-tcl && quiet make -j "$jobs" sqlite3.c)
compile libsqlite3.a -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_OMIT_LOAD_EXTENSION \
  -- sqlite-host/sqlite3.c
cp sqlite-host/sqlite3.h sqlite-host/sqlite3ext.h "$out/include/"
pc sqlite3 "${d#sqlite3-}" "" "-lsqlite3"

d="$(ls -d utf8proc-*/)"
compile libutf8proc.a -DUTF8PROC_STATIC -- "$d/utf8proc.c"
cp "$d/utf8proc.h" "$out/include/"
pc libutf8proc 2.8.0 "-DUTF8PROC_STATIC" "-lutf8proc"

d="$(ls -d brotli-*/)"
compile libbrotlicommon.a -I"$d/c/include" -- "$d"/c/common/*.c
compile libbrotlidec.a -I"$d/c/include" -- "$d"/c/dec/*.c
cp -r "$d/c/include/brotli" "$out/include/"
pc libbrotlicommon 1.0.9 "" "-lbrotlicommon"
pc libbrotlidec 1.0.9 "" "-lbrotlidec -lbrotlicommon"

d="$(ls -d libsamplerate-*/)"
cmake_cross "$d" build-samplerate -DBUILD_TESTING=OFF -DLIBSAMPLERATE_EXAMPLES=OFF -DLIBSAMPLERATE_INSTALL=ON

# curl over Schannel, HTTP(S) only: the certificates come from the Windows store.
d="$(ls -d curl-*/)"
cmake_cross "$d" build-curl -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DBUILD_CURL_EXE=OFF \
  -DCURL_DISABLE_LDAP=ON -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF \
  -DUSE_NGHTTP2=OFF -DENABLE_MANUAL=OFF -DBUILD_TESTING=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
pc libcurl 7.88.1 "-DCURL_STATICLIB" "-lcurl -lbcrypt -lcrypt32 -lsecur32 -lws2_32 -ladvapi32"

# GoogleTest from the source Debian installs with libgtest-dev.
cmake_cross /usr/src/googletest build-gtest -Dgtest_force_shared_crt=ON

# nlohmann/json has headers only: the host's copy serves.
cp -r /usr/include/nlohmann "$out/include/"
cp -r /usr/share/cmake/nlohmann_json "$out/share/cmake/"

touch "$out/.complete"
rm -rf "$prefix"
mv "$out" "$prefix"
echo "$prefix"
