#!/usr/bin/env bash
# Cross-builds MuPDF and the libraries our PDF engines link (freetype, harfbuzz, jbig2dec,
# openjpeg, libjpeg-turbo, libtiff, libdeflate, zlib) as static Windows libraries with the mingw-w64
# POSIX-thread compiler, from this machine's Debian source packages. The result goes into a prefix
# in a cache folder outside the checkout, named by a key over the source versions, the toolchain
# and this script, so that a second run on the same machine only prints the prefix. The last line
# of the output is the prefix (for SPOOLWATCH_WINDOWS_DEPS).
#
#   scripts/windows/build-deps.sh [--jobs N]
#
# SPOOLWATCH_WINDOWS_DEPS_CACHE overrides the cache folder
# (default ${XDG_CACHE_HOME:-$HOME/.cache}/spoolwatch/windows-deps).
set -euo pipefail

jobs=2
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs=$2; shift 2 ;;
    *) echo "usage: $0 [--jobs N]" >&2; exit 2 ;;
  esac
done

script=$(readlink -f "$0")
host=x86_64-w64-mingw32
cache=${SPOOLWATCH_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/spoolwatch/windows-deps}
# Source packages, in build order. Debian's MuPDF builds without ICC colour management
# (FZ_ENABLE_ICC=0), so no lcms2 is needed; zlib comes as Debian's own mingw package.
sources=(libdeflate libjpeg-turbo jbig2dec openjpeg2 freetype harfbuzz tiff mupdf)
packages=(g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev wine64 dpkg-dev
  pkgconf cmake ninja-build make nasm python3 afdko-bin fonts-urw-base35)

log() { echo "build-deps: $*" >&2; }
die() { log "$*"; exit 1; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
apt_get() { as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 "$@"; }

install_packages() {
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return
  log "installing ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# The deb-src stanzas for every enabled Debian archive (…/debian, …/debian-security) of the
# binary sources, in both the deb822 and the one-line format.
deb_src_lines() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n" }
      /(^|\n)Types:[^\n]*deb([ \t\n]|$)/ && /(^|\n)URIs:[^\n]*\/debian(-security)?\/?([ \t\n]|$)/ &&
      !/(^|\n)Enabled: *no/ {
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++) {
          if (lines[i] ~ /^#/) continue
          if (lines[i] ~ /^Types:/) lines[i] = "Types: deb-src"
          print lines[i]
        }
        print ""
      }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    sed -nE 's#^[[:space:]]*deb[[:space:]]+((\[[^]]*\][[:space:]]+)?[^[:space:]]+/debian(-security)?/?[[:space:]].*)#deb-src \1#p' "$f"
  done
}

configure_deb_src() {
  if grep -rqsE '^[[:space:]]*deb-src[[:space:]]|^Types:.*deb-src' /etc/apt/sources.list \
      /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; then
    # A deb-src line whose index was never fetched lists no sources.
    [ -n "$(apt-cache showsrc --only-source mupdf 2>/dev/null)" ] || apt_get update -qq
    return
  fi
  local lines
  lines=$(deb_src_lines)
  [ -n "$lines" ] || die "no Debian archive among the apt sources to take a deb-src line from"
  log "adding /etc/apt/sources.list.d/spoolwatch-deb-src.sources"
  printf '%s\n' "$lines" | as_root tee /etc/apt/sources.list.d/spoolwatch-deb-src.sources >/dev/null
  apt_get update -qq
}

# The source versions the index knows for a package, newest first (in dpkg's order).
source_versions() {
  local vs=() i j t
  mapfile -t vs < <(apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u)
  for ((i = 1; i < ${#vs[@]}; i++)); do
    for ((j = i; j > 0; j--)); do
      dpkg --compare-versions "${vs[j - 1]}" lt "${vs[j]}" || break
      t=${vs[j]}; vs[j]=${vs[j - 1]}; vs[j - 1]=$t
    done
  done
  [ ${#vs[@]} -eq 0 ] || printf '%s\n' "${vs[@]}"
}

# Downloads a package's source into the cache's source folder (kept between runs) and prints the
# version taken: the newest the archive still serves (a security update's sources can be missing
# from a mirror while its index lists them).
fetch_source() {
  local pkg=$1 dir=$cache/sources v dsc
  mkdir -p "$dir"
  for v in $(source_versions "$pkg"); do
    dsc=$dir/${pkg}_${v#*:}.dsc
    if [ ! -e "$dsc" ]; then
      (cd "$dir" && apt-get source -qq --download-only "$pkg=$v" >/dev/null 2>&1) || {
        log "$pkg $v: source not served, trying an older version"
        continue
      }
    fi
    [ -e "$dsc" ] || die "$pkg $v: no $dsc after the download"
    echo "$v"
    return
  done
  die "no source of $pkg could be downloaded (is a deb-src line configured?)"
}

install_packages
configure_deb_src
mkdir -p "$cache"
# One run at a time per cache: a second one waits, then finds the first one's result.
exec 9>"$cache/.lock"
flock 9

declare -A version
for pkg in "${sources[@]}"; do
  version[$pkg]=$(fetch_source "$pkg")
done

# The key changes with any source version, the compiler, a tool or package the build takes
# something from, or this script.
key=$({
  for pkg in "${sources[@]}"; do echo "$pkg=${version[$pkg]}"; done
  dpkg-query -W -f='${Package}=${Version}\n' gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix \
    mingw-w64-x86-64-dev libz-mingw-w64-dev fonts-urw-base35 afdko-bin nasm cmake
  cat "$script"
} | sha256sum | cut -c1-16)
prefix=$cache/$key

if [ -e "$prefix/.complete" ]; then
  log "up to date: $prefix"
  echo "$prefix"
  exit 0
fi

work=$cache/$key.build
rm -rf "$prefix" "$work"
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$work"
start=$(date +%s)

unpack() {
  local pkg=$1 v=${version[$1]}
  (cd "$work" && dpkg-source --no-check -x "$cache/sources/${pkg}_${v#*:}.dsc" "$pkg" >/dev/null)
  echo "$work/$pkg"
}

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:/usr/$host/lib/pkgconfig
export PKG_CONFIG_PATH=
cc=$host-gcc-posix
cxx=$host-g++-posix
cflags=(-O2 -DNDEBUG)

cat >"$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $cc)
set(CMAKE_CXX_COMPILER $cxx)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH $prefix /usr/$host)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

cmake_build() {
  local src=$1
  shift
  cmake -S "$src" -B "$src/_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@" >&2
  cmake --build "$src/_build" -j"$jobs" >&2
  cmake --install "$src/_build" >&2
}

write_pc() { # name version libs
  cat >"$prefix/lib/pkgconfig/$1.pc" <<EOF
prefix=$prefix
Name: $1
Description: $1 (static, mingw-w64)
Version: $2
Libs: -L\${prefix}/lib $3
Cflags: -I\${prefix}/include
EOF
}

build_libdeflate() {
  local src
  src=$(unpack libdeflate)
  make -C "$src" -j"$jobs" CC="$cc" AR="$host-ar" CFLAGS="${cflags[*]}" libdeflatestatic.lib >&2
  install -m644 "$src/libdeflatestatic.lib" "$prefix/lib/libdeflate.a"
  install -m644 "$src/libdeflate.h" "$prefix/include/"
  write_pc libdeflate "${version[libdeflate]%%-*}" -ldeflate
}

build_libjpeg_turbo() {
  cmake_build "$(unpack libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm
}

# jbig2dec's source package builds with autotools from a template; the library is fifteen C files
# that need nothing but stdint.h, so they are compiled directly (as MuPDF's own build does), with
# the two headers configure would write (without them _WIN32 selects the header for MSVC). "inline"
# is defined as itself: jbig2.h otherwise defines it empty, which turns mingw's inline C library
# functions into a definition in every object.
build_jbig2dec() {
  local src f objs=()
  src=$(unpack jbig2dec)
  printf '#define HAVE_STDINT_H 1\n#define inline inline\n' >"$src/config.h"
  echo '#include <stdint.h>' >"$src/config_types.h"
  for f in jbig2 jbig2_arith jbig2_arith_iaid jbig2_arith_int jbig2_generic jbig2_halftone \
      jbig2_huffman jbig2_hufftab jbig2_image jbig2_mmr jbig2_page jbig2_refinement jbig2_segment \
      jbig2_symbol_dict jbig2_text; do
    $cc "${cflags[@]}" -DHAVE_CONFIG_H -I"$src" -c "$src/$f.c" -o "$src/$f.o"
    objs+=("$src/$f.o")
  done
  $host-ar rcs "$prefix/lib/libjbig2dec.a" "${objs[@]}"
  install -m644 "$src/jbig2.h" "$prefix/include/"
  write_pc jbig2dec "${version[jbig2dec]%%-*}" -ljbig2dec
}

build_openjpeg2() {
  cmake_build "$(unpack openjpeg2)" -DBUILD_CODEC=OFF -DBUILD_STATIC_LIBS=ON \
    -DBUILD_PKGCONFIG_FILES=ON -DBUILD_THIRDPARTY=OFF -DBUILD_TESTING=OFF
}

build_freetype() {
  cmake_build "$(unpack freetype)" -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
}

build_harfbuzz() {
  cmake_build "$(unpack harfbuzz)" -DHB_HAVE_FREETYPE=ON -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF \
    -DHB_HAVE_GOBJECT=OFF -DHB_HAVE_INTROSPECTION=OFF -DHB_BUILD_UTILS=OFF -DHB_BUILD_SUBSET=OFF \
    -DHB_BUILD_TESTS=OFF
}

build_tiff() {
  cmake_build "$(unpack tiff)" -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF \
    -Dcxx=OFF -Dzlib=ON -Dlibdeflate=ON -Djpeg=ON -Djbig=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF \
    -Dlerc=OFF
}

# MuPDF: the PDF interpreter and renderer only. The other document types, JavaScript, ICC colour
# management (as in Debian's build) and the text/office writers are switched off; of the embedded
# fonts only the base 14 (URW, converted to CFF as Debian's build does) are kept, the Noto, SIL and
# CJK fallbacks are not.
build_mupdf() {
  local src f pc
  src=$(unpack mupdf)
  (
    cd "$src/resources/fonts/urw"
    mkdir -p input
    for f in /usr/share/fonts/type1/urw-base35/*.{t1,afm}; do ln -sf "$f" "input/$(basename "$f")"; done
    mv input/D050000L.afm input/Dingbats.afm
    mv input/D050000L.t1 input/Dingbats.t1
    PATH=$PATH:/usr/libexec/afdko bash tocff.sh 2>/dev/null
    mv D050000L.cff Dingbats.cff
  ) >&2
  local fonts=("$src"/resources/fonts/urw/*.cff)
  [ ${#fonts[@]} -eq 18 ] || die "the 18 URW fonts were not converted"
  mkdir -p "$src/source/pdf/cmaps"
  # The HTML5 parser (gumbo) serves only the HTML document type, which is off; without it the
  # entry throws instead of needing the library.
  python3 - "$src/source/fitz/xml.c" <<'EOF'
import sys
path = sys.argv[1]
text = open(path).read()
include = "#include <gumbo.h>\n"
start = "/*\n\tParse the contents of buffer into a tree of XML nodes, using the HTML5 syntax."
end = "fz_xml *fz_xml_find_dfs("
assert text.count(include) == 1 and text.count(start) == 1 and text.count(end) == 1, "xml.c changed"
text = text.replace(include, "#if FZ_ENABLE_HTML\n" + include + "#endif\n")
text = text.replace(start, "#if FZ_ENABLE_HTML\n" + start)
text = text.replace(end, """#else
fz_xml *fz_parse_xml_from_html5(fz_context *ctx, fz_buffer *buf)
{
	fz_throw(ctx, FZ_ERROR_GENERIC, "HTML5 parsing is not built in");
}
#endif

""" + end)
open(path, "w").write(text)
EOF
  local features=(-DFZ_ENABLE_ICC=0 -DFZ_ENABLE_JS=0 -DFZ_ENABLE_HTML=0 -DFZ_ENABLE_EPUB=0
    -DFZ_ENABLE_XPS=0 -DFZ_ENABLE_SVG=0 -DFZ_ENABLE_CBZ=0 -DFZ_ENABLE_IMG=0
    -DFZ_ENABLE_OCR_OUTPUT=0 -DFZ_ENABLE_DOCX_OUTPUT=0 -DFZ_ENABLE_ODT_OUTPUT=0 -DTOFU -DTOFU_CJK)
  make -C "$src" -j"$jobs" OS=MINGW build=release verbose=no \
    CC="$cc" CXX="$cxx" AR="$host-ar" LD="$host-ld" RANLIB="$host-ranlib" WINDRES="$host-windres" \
    HAVE_OBJCOPY=no HAVE_X11=no HAVE_GLUT=no HAVE_CURL=no HAVE_LIBCRYPTO=no HAVE_TESSERACT=no \
    USE_SYSTEM_LIBS=yes USE_SYSTEM_MUJS=yes USE_SYSTEM_LCMS2=yes \
    SYS_FREETYPE_CFLAGS="$(pkg-config --cflags freetype2)" \
    SYS_HARFBUZZ_CFLAGS="$(pkg-config --cflags harfbuzz)" \
    SYS_LIBJPEG_CFLAGS="$(pkg-config --cflags libjpeg)" \
    SYS_OPENJPEG_CFLAGS="$(pkg-config --cflags libopenjp2) -DOPJ_STATIC" \
    SYS_JBIG2DEC_CFLAGS="$(pkg-config --cflags jbig2dec)" \
    SYS_ZLIB_CFLAGS="$(pkg-config --cflags zlib)" \
    XCFLAGS="${features[*]}" libs >&2
  install -m644 "$src"/build/release/libmupdf.a "$src"/build/release/libmupdf-third.a "$prefix/lib/"
  cp -r "$src/include/mupdf" "$prefix/include/"
  pc=$prefix/lib/pkgconfig/mupdf.pc
  cat >"$pc" <<EOF
prefix=$prefix
Name: mupdf
Description: MuPDF (PDF only, static, mingw-w64)
Version: ${version[mupdf]%%+*}
Requires.private: freetype2 harfbuzz libjpeg libopenjp2 jbig2dec zlib
Libs: -L\${prefix}/lib -lmupdf
Libs.private: -lmupdf-third -lm
Cflags: -I\${prefix}/include
EOF
}

for pkg in "${sources[@]}"; do
  log "building $pkg ${version[$pkg]}"
  "build_${pkg//-/_}"
done

{
  echo "# Built $(date -u +%FT%TZ) in $(($(date +%s) - start)) s by scripts/windows/build-deps.sh"
  for pkg in "${sources[@]}"; do echo "$pkg ${version[$pkg]}"; done
  dpkg-query -W -f='${Package} ${Version}\n' libz-mingw-w64-dev gcc-mingw-w64-x86-64-posix
} >"$prefix/VERSIONS"
rm -rf "$work"
touch "$prefix/.complete"
log "built in $(($(date +%s) - start)) s"
echo "$prefix"
