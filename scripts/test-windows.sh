#!/usr/bin/env bash
# Builds the Windows flavour with mingw-w64 in build-win and runs its tests under 64-bit Wine, in a
# temporary Wine prefix that is removed afterwards.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-win"
jobs=$(nproc)
wine_dir=/usr/lib/wine

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# The libraries the PDF engines link, cross-built from Debian's sources: cached outside the
# checkout, so that a second run only finds them; a fresh machine builds them all (about ten
# minutes on two cores). The script's last line is their prefix.
deps=$(bash "$top/scripts/windows/build-deps.sh" --jobs "$jobs" | tail -n 1)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" -DSPOOLWATCH_BENCH=OFF \
  -DSPOOLWATCH_WINDOWS_DEPS="$deps" "${launcher[@]}"
cmake --build "$build" -j "$jobs"

WINEPREFIX=$(mktemp -d /tmp/spoolwatch-wine.XXXXXX)
export WINEPREFIX
export WINEDEBUG=-all
# No Mono or Gecko installers: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
export PATH="$wine_dir:$PATH"
# Test programs that link the kernel import the HQ engine's library from the program folder.
export WINEPATH="Z:${build//\//\\}\\lib\\spoolwatch"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT

# One persistent wineserver for all tests: a server started by each test process lets Wine's
# helpers inherit ctest's pipes, which costs seconds a test and stalls test discovery.
wine64 wineboot --init >/dev/null 2>&1 </dev/null
wineserver -w
wineserver -p >/dev/null 2>&1 </dev/null
wine64 cmd /c exit >/dev/null 2>&1 </dev/null

(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 300)

# The cross-built libraries on their own, checked under Wine.
bash "$top/tests/windows-deps/run-smoke.sh" "$deps"
