#!/usr/bin/env bash
# HQ PDF engine against the standard tools, on the same inputs in the same run: a 60-page text PDF
# and a 10-page photo PDF, each converted to one 300-dpi 24-bit multi-page TIFF by
#   pdf2image (ours), gs -sDEVICE=tiff24nc -r300, and pdftoppm -r 300 -tiff + tiffcp.
# Prints the median of RUNS runs per tool (seconds), our peak memory, and the speed-up of ours
# over the fastest tool. Needs ghostscript, poppler-utils, libtiff-tools (scripts/packages.txt).
# Usage: bench/pdf2image/run-pdf2image-bench.sh [build folder, default build-bench]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build-bench}
runs=${RUNS:-3}
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPOOLWATCH_TESTS=ON > /dev/null
nice ninja -C "$build" -j2 make_bench_pdfs pdf2image_bench > /dev/null
work=$(mktemp -d /tmp/spoolwatch-pdfbench-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bench/pdf2image/make_bench_pdfs" "$work/text.pdf" 60 "$work/photos.pdf" 10

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Runs a command; appends "wall cpu peakKB" (cpu = user + system, children included) to $1.
measure() {
  local into=$1
  shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > /dev/null 2>&1
  awk '{printf "%s %.2f %s\n", $1, $2 + $3, $4}' "$work/time" >> "$into"
}
export work
ppm_tiffcp='rm -rf "$work/pages" && mkdir "$work/pages" && pdftoppm -r 300 -tiff "$0" "$work/pages/p" && tiffcp "$work"/pages/p-*.tif "$work/ppm.tif"'

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
for input in text photos; do
  pdf="$work/$input.pdf"
  pages=$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')
  rm -f "$work"/{ours,gs,ppm}.times
  for ((i = 0; i < runs; i++)); do
    mkdir -p "$work/out"
    measure "$work/ours.times" "$build/bench/pdf2image/pdf2image_bench" "$pdf" "$work/out"
    count=$(tiffinfo "$work/out/pdftemp.tif" 2>/dev/null | grep -c "^TIFF Directory")
    [ "$count" = "$pages" ] || { echo "ours wrote $count of $pages pages"; exit 1; }
    rm -rf "$work/out"
    measure "$work/gs.times" gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiff24nc -r300 \
      -sOutputFile="$work/gs.tif" "$pdf"
    rm -f "$work/gs.tif"
    measure "$work/ppm.times" bash -c "$ppm_tiffcp" "$pdf"
    rm -rf "$work/ppm.tif" "$work/pages"
  done
  col() { awk -v c="$2" '{print $c}' "$work/$1.times" | median; }
  ow=$(col ours 1) oc=$(col ours 2) gw=$(col gs 1) gc=$(col gs 2) pw=$(col ppm 1) pc=$(col ppm 2)
  peak=$(awk '{print $3}' "$work/ours.times" | sort -n | tail -1)
  fastest_wall=$(printf '%s\n%s\n' "$gw" "$pw" | sort -n | head -1)
  fastest_cpu=$(printf '%s\n%s\n' "$gc" "$pc" | sort -n | head -1)
  printf '%-6s %3d pages, median of %d: pdf2image %.2f s (cpu %.2f s, %.3f s/page, peak %d MB) | gs tiff24nc %.2f s (cpu %.2f s) | pdftoppm+tiffcp %.2f s (cpu %.2f s) | faster than the fastest: %.1fx wall, %.1fx cpu\n' \
    "$input" "$pages" "$runs" "$ow" "$oc" "$(echo "$ow / $pages" | bc -l)" $((peak / 1024)) \
    "$gw" "$gc" "$pw" "$pc" "$(echo "$fastest_wall / $ow" | bc -l)" "$(echo "$fastest_cpu / $oc" | bc -l)"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
