#!/usr/bin/env bash
# Builds DepsSmoke.exe against the cross-built Windows libraries (statically, with the mingw-w64
# POSIX-thread compiler) and runs it under Wine in a prefix of its own; exits non-zero when the
# build or any check fails.
#
#   tests/windows-deps/run-smoke.sh [prefix]
#
# Without a prefix, scripts/windows/build-deps.sh makes (or finds in its cache) one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
host=x86_64-w64-mingw32

prefix=${1:-}
[ -n "$prefix" ] || prefix=$("$root/scripts/windows/build-deps.sh" | tail -n 1)
[ -e "$prefix/.complete" ] || { echo "run-smoke: $prefix is no complete build" >&2; exit 1; }

work=$(mktemp -d)
# Debian's wine64 package keeps wine64 and wineserver there; the wine package links them into PATH.
export PATH=$PATH:/usr/lib/wine
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:/usr/$host/lib/pkgconfig PKG_CONFIG_PATH=
modules=(mupdf libtiff-4 libdeflate libjpeg zlib)
support=$root/tests/support
# shellcheck disable=SC2046 # pkg-config's output is a list of flags
$host-g++-posix -std=c++20 -O2 -Wall -Wextra -Werror -I"$support" -I"$support/imaging" \
  $(pkg-config --cflags "${modules[@]}") "$here/DepsSmoke.cpp" "$support/PdfFromObjects.cpp" \
  "$support/imaging/JpegWriter.cpp" -o "$work/DepsSmoke.exe" -static \
  $(pkg-config --static --libs "${modules[@]}")
echo "run-smoke: DepsSmoke.exe is $(stat -c %s "$work/DepsSmoke.exe") bytes"

cp "$root/data/TestFile.pdf" "$work/"
mkdir "$work/out"
# Relative paths: Wine starts the program in the Unix folder it is called from (drive Z:).
(cd "$work" && wine64 ./DepsSmoke.exe TestFile.pdf 1 out </dev/null)
