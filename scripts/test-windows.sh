#!/usr/bin/env bash
# Cross-builds the Qt-free core and its tests for Windows with MinGW-w64 and runs them under
# wine64. The MinGW libraries are built once into a cache (scripts/mingw-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)

prefix="$(bash scripts/mingw-deps.sh | tail -1)"
deps_done=$(date +%s)
build=build/windows
# The build reaches the libraries through a link of its own, so the compile lines stay the same
# whatever the cache key and sit under ccache's base folder: warm cross builds hit the cache.
deps="$PWD/$build/mingw"
if [ "$(readlink "$deps" 2>/dev/null)" != "$prefix" ]; then
  rm -rf "$build"
  mkdir -p "$build"
  ln -s "$prefix" "$deps"
fi
# pkg-config must see only the Windows libraries.
export PKG_CONFIG_LIBDIR="$deps/lib/pkgconfig"
export PKG_CONFIG_PATH=""
wine=/usr/lib/wine/wine64
if [ ! -f "$build/build.ninja" ]; then
  cmake -G Ninja -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DNOMEVA_CORE_ONLY=ON -DCMAKE_FIND_ROOT_PATH="$deps" -DCMAKE_PREFIX_PATH="$deps" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" >/dev/null
fi
nice -n 5 cmake --build "$build" -j "$(nproc)"
built=$(date +%s)

# A Wine prefix of our own, made once; one wineserver serves the whole run.
export WINEPREFIX="${NOMEVA_WINEPREFIX:-$HOME/.cache/nomeva-wine}" WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot --init >/dev/null 2>&1 || true
fi
# A server left from a run before is waited out first: a test that started the server itself
# would hand it (and Wine's device services) CTest's output pipe, and CTest would wait forever.
/usr/lib/wine/wineserver -w </dev/null >/dev/null 2>&1 || true
/usr/lib/wine/wineserver -p 60 </dev/null >/dev/null 2>&1 || true
"$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
trap '/usr/lib/wine/wineserver -k >/dev/null 2>&1; /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true' EXIT
ctest --test-dir "$build" -j 2 --output-on-failure
echo "Windows (MinGW + wine64): librerie $((deps_done - started)) s, compilazione $((built - deps_done)) s," \
  "test $(($(date +%s) - built)) s"
