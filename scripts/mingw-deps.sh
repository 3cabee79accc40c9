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
# libharu stays last: it is fetched on its own below.
sources=(sqlite3 utf8proc brotli libsamplerate curl zlib libpng1.6 libharu)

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
# Two builds at once (two checkouts testing together) would write the same partial folder:
# the second waits for the first and then finds the libraries ready.
mkdir -p "$root"
exec 9>"$root/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/nomeva-mingw.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# A build that stopped half-way goes on from the last library it finished.
out="$prefix.partial"
mkdir -p "$out"/{include,lib/pkgconfig,lib/cmake/GTest,share/cmake}
quiet() { nice -n "${NOMEVA_MINGW_NICE:-19}" "$@" >"$work/last.log" 2>&1 || { tail -40 "$work/last.log" >&2; return 1; }; }
done_step() { [ -f "$out/.done-$1" ]; }
finish_step() { touch "$out/.done-$1"; }

cd "$work"
# apt-get source unpacks and applies Debian's patches; it needs a folder _apt may write to.
chmod 755 "$work"
quiet apt-get source "${sources[@]:0:${#sources[@]}-1}"
# The mirror lacks libharu's Debian packaging (its debian.tar.xz answers 404), so its original
# tarball, checked by apt against the .dsc, is unpacked as it is: a static build needs no patch.
apt-get source --download-only libharu >"$work/haru.log" 2>&1 || true
haru_orig="$(ls libharu_*.orig.tar.* 2>/dev/null | head -1)"
[ -n "$haru_orig" ] || { cat "$work/haru.log" >&2; exit 1; }
mkdir haru && tar xf "$haru_orig" -C haru

# The package files name the prefix relative to themselves, so a build may reach the prefix
# through a link of its own and compile with the same flags whatever the key (ccache hits).
pc() { # name, version, cflags, libs
  printf 'prefix=${pcfiledir}/../..\nName: %s\nDescription: %s\nVersion: %s\nCflags: -I${prefix}/include %s\nLibs: -L${prefix}/lib %s\n' \
    "$1" "$1" "$2" "$3" "$4" >"$out/lib/pkgconfig/$1.pc"
}
# Compiles the sources (after --) with the flags into one static archive, $jobs at a time.
compile() { # compiler, archive, flags..., -- sources...
  local compiler="$1" archive="$2"; shift 2
  local flags=()
  while [ "$1" != "--" ]; do flags+=("$1"); shift; done
  shift
  local objdir="$work/obj/$(basename "$archive" .a)"
  mkdir -p "$objdir"
  printf '%s\n' "$@" | nice -n "${NOMEVA_MINGW_NICE:-19}" xargs -P "$jobs" -I{} sh -c \
    'd="$1" f="$2" c="$3"; shift 3; "$c" -O2 "$@" -c "$f" -o "$d/$(echo "$f" | tr / _).o" >>"$d/log" 2>&1 \
       || { tail -20 "$d/log" >&2; exit 255; }' \
    sh "$objdir" {} "$compiler" "${flags[@]}"
  quiet "$triple-ar" rcs "$out/lib/$archive" "$objdir"/*.o
}

# SQLite: the amalgamation is generated with the host compiler and tclsh, then cross-compiled.
if ! done_step sqlite; then
  d="$work/$(ls -d sqlite3-*/)"
  mkdir -p sqlite-host
  (cd sqlite-host && quiet "$d/configure" --disable-tcl && quiet make -j "$jobs" sqlite3.c)
  compile "$cc" libsqlite3.a -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_OMIT_LOAD_EXTENSION \
    -- sqlite-host/sqlite3.c
  cp sqlite-host/sqlite3.h sqlite-host/sqlite3ext.h "$out/include/"
  finish_step sqlite
fi

if ! done_step utf8proc; then
  d="$(ls -d utf8proc-*/)"
  compile "$cc" libutf8proc.a -DUTF8PROC_STATIC -- "$d/utf8proc.c"
  cp "$d/utf8proc.h" "$out/include/"
  finish_step utf8proc
fi

if ! done_step brotli; then
  d="$(ls -d brotli-*/)"
  compile "$cc" libbrotlicommon.a -I"$d/c/include" -- "$d"/c/common/*.c
  compile "$cc" libbrotlidec.a -I"$d/c/include" -- "$d"/c/dec/*.c
  cp -r "$d/c/include/brotli" "$out/include/"
  finish_step brotli
fi

if ! done_step samplerate; then
  d="$(ls -d libsamplerate-*/)"
  compile "$cc" libsamplerate.a -DHAVE_STDBOOL_H '-DPACKAGE="libsamplerate"' '-DVERSION="0.2.2"' \
    -DENABLE_SINC_BEST_CONVERTER -DENABLE_SINC_MEDIUM_CONVERTER \
    -DENABLE_SINC_FAST_CONVERTER -I"$d/include" -- "$d"/src/samplerate.c "$d"/src/src_linear.c \
    "$d"/src/src_sinc.c "$d"/src/src_zoh.c
  cp "$d/include/samplerate.h" "$out/include/"
  finish_step samplerate
fi

if ! done_step zlib; then
  d="$(ls -d zlib-*/)"
  compile "$cc" libz.a -- "$d"/{adler32,compress,crc32,deflate,gzclose,gzlib,gzread,gzwrite,infback,inffast,inflate,inftrees,trees,uncompr,zutil}.c
  cp "$d/zlib.h" "$d/zconf.h" "$out/include/"
  finish_step zlib
fi

# libpng with the configuration header it ships ready-made.
if ! done_step png; then
  d="$(ls -d libpng1.6-*/)"
  cp "$d/scripts/pnglibconf.h.prebuilt" "$d/pnglibconf.h"
  compile "$cc" libpng16.a -I"$out/include" -- "$d"/{png,pngerror,pngget,pngmem,pngpread,pngread,pngrio,pngrtran,pngrutil,pngset,pngtrans,pngwio,pngwrite,pngwtran,pngwutil}.c
  cp "$d/png.h" "$d/pngconf.h" "$d/pnglibconf.h" "$out/include/"
  finish_step png
fi

# libharu, the PDF library of the reports; its configuration header is written here.
if ! done_step haru; then
  d="$(ls -d haru/*/)"
  cat >"$d/include/hpdf_config.h" <<'CONFIG'
#ifndef _INCLUDE_HPDF_CONFIG_H
#define _INCLUDE_HPDF_CONFIG_H 1
#define LIBHPDF_HAVE_LIBPNG 1
#define LIBHPDF_HAVE_LIBZ 1
#define LIBHPDF_HAVE_STDINT_H 1
#define LIBHPDF_HAVE_STDLIB_H 1
#define LIBHPDF_HAVE_STRING_H 1
#define LIBHPDF_STDC_HEADERS 1
#endif
CONFIG
  compile "$cc" libhpdf.a -I"$d/include" -I"$out/include" -- "$d"/src/*.c
  cp "$d"/include/hpdf*.h "$out/include/"
  finish_step haru
fi

# curl over Schannel, HTTP(S) only, with the Windows configuration header curl ships (its own
# configure step would compile and link some three hundred probes): the certificates come from
# the Windows store. The QUIC folder is needed even without HTTP/3: it holds the stubs the HTTP
# code calls.
if ! done_step curl; then
  d="$(ls -d curl-*/)"
  compile "$cc" libcurl.a -DCURL_STATICLIB -DBUILDING_LIBCURL -DUSE_SCHANNEL -DUSE_WINDOWS_SSPI -DHTTP_ONLY \
    -DCURL_DISABLE_LDAP -I"$d/include" -I"$d/lib" -- "$d"/lib/*.c "$d"/lib/vauth/*.c \
    "$d"/lib/vtls/*.c "$d"/lib/vquic/*.c
  cp -r "$d/include/curl" "$out/include/"
  finish_step curl
fi

# GoogleTest from the source Debian installs with libgtest-dev, and a package file for CMake.
if ! done_step gtest; then
  g=/usr/src/googletest
  inc=(-I"$g/googletest/include" -I"$g/googletest" -I"$g/googlemock/include" -I"$g/googlemock")
  compile "$cxx" libgtest.a "${inc[@]}" -- "$g/googletest/src/gtest-all.cc"
  compile "$cxx" libgtest_main.a "${inc[@]}" -- "$g/googletest/src/gtest_main.cc"
  compile "$cxx" libgmock.a "${inc[@]}" -- "$g/googlemock/src/gmock-all.cc"
  cp -r "$g/googletest/include/gtest" "$g/googlemock/include/gmock" "$out/include/"
  cat >"$out/lib/cmake/GTest/GTestConfig.cmake" <<'CONFIG'
get_filename_component(_gtest_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
foreach(_name gtest gtest_main gmock)
  if(NOT TARGET GTest::${_name})
    add_library(GTest::${_name} STATIC IMPORTED)
    set_target_properties(GTest::${_name} PROPERTIES
      IMPORTED_LOCATION "${_gtest_prefix}/lib/lib${_name}.a"
      INTERFACE_INCLUDE_DIRECTORIES "${_gtest_prefix}/include")
  endif()
endforeach()
set_target_properties(GTest::gtest_main PROPERTIES INTERFACE_LINK_LIBRARIES GTest::gtest)
set_target_properties(GTest::gmock PROPERTIES INTERFACE_LINK_LIBRARIES GTest::gtest)
set(GTest_FOUND TRUE)
CONFIG
  finish_step gtest
fi

pc sqlite3 3.40.1 "" "-lsqlite3"
pc libutf8proc 2.8.0 "-DUTF8PROC_STATIC" "-lutf8proc"
pc libbrotlicommon 1.0.9 "" "-lbrotlicommon"
pc libbrotlidec 1.0.9 "" "-lbrotlidec -lbrotlicommon"
pc samplerate 0.2.2 "" "-lsamplerate"
pc zlib 1.2.13 "" "-lz"
pc libpng16 1.6.39 "" "-lpng16 -lz"
pc libhpdf 2.3.0 "" "-lhpdf -lpng16 -lz"
pc libcurl 7.88.1 "-DCURL_STATICLIB" "-lcurl -lbcrypt -lcrypt32 -lsecur32 -lws2_32 -ladvapi32"

# nlohmann/json has headers only: the host's copy serves.
cp -r /usr/include/nlohmann "$out/include/"
cp -r /usr/share/cmake/nlohmann_json "$out/share/cmake/"

touch "$out/.complete"
rm -rf "$prefix"
mv "$out" "$prefix"
echo "$prefix"
