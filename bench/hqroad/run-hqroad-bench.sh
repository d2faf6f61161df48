#!/usr/bin/env bash
# The whole road of a PDF to a printer, on the HQ engine against the standard tools, on a private
# CUPS daemon with a PDF queue whose backend captures each job's data:
#   hq     the kernel (service role, headless) with the HQ engine, 300 dpi, the PDF renamed into
#          its channel folder
#   gs     gs -sDEVICE=tiff24nc -r300 -> tiff2pdf -z -> lp
#   sq     the kernel with the SQ engine (no rasterising)
#   lp     lp of the PDF itself
# for the 60-page text PDF and the 10-page photo PDF of the pdf2image bench. The contenders take
# turns within each round, in an order that rotates from round to round. Times are "net": from
# the job's start (the kernel's temporary copy appears; the scan wait left out; for the tools,
# their start) to the job's data complete at the capture backend. Prints medians of RUNS rounds,
# bytes sent to CUPS, the HQ route's split into conversion, document (built and uploaded while it
# is built) and backend, and its ratios to the gs route. Then peak memory of the program on a
# 100-page photo PDF and on the text PDF followed by the photo PDF in one process.
# Needs ghostscript, libtiff-tools, cups-client, bc, time (scripts/packages.txt).
# Usage: bench/hqroad/run-hqroad-bench.sh [build folder, default build-bench]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$top/build-bench}
runs=${RUNS:-5}
# A build folder of its own is configured for Release; an existing one keeps its configuration.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPOOLWATCH_TESTS=ON > /dev/null
fi
nice ninja -C "$build" -j2 make_bench_pdfs hqroad_bench pdfhandler > /dev/null
export PDFHANDLER_BIN=$(find "$build" -name pdfhandler.bin -print -quit)

work=$(mktemp -d /tmp/spoolwatch-hqroad-XXXXXX)
cupsdir=$work/cupsd
cleanup() {
  bash "$top/tests/cupsd/stop-cupsd.sh" "$cupsdir" > /dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
bash "$top/tests/cupsd/start-cupsd.sh" "$cupsdir" > /dev/null
export CUPS_SERVER="localhost:$(cat "$cupsdir/port")"
capture=$cupsdir/capture/pdf
mkdir -p "$capture"
"$build/bench/pdf2image/make_bench_pdfs" "$work/text.pdf" 60 "$work/photos.pdf" 10
bench=$build/bench/hqroad/hqroad_bench

count() { find "$capture" -name '*.data' | wc -l; }
newest() { ls -t "$capture"/*.data | head -1; }
wait_for() {  # waits until the capture folder holds more than $1 jobs
  while [ "$(count)" -le "$1" ]; do sleep 0.002; done
}
now() { date +%s.%N; }

# Each contender appends "net bytes [stage...]" to $work/<route>-<input>.times.
run_hq() {
  "$bench" hq pdf "$capture" "$1" | awk '/ net / {print $3, $11, $5, $7, $9}' \
    >> "$work/hq-$2.times"
}
run_sq() {
  "$bench" sq pdf "$capture" "$1" | awk '/ net / {print $3, $11}' >> "$work/sq-$2.times"
}
run_gs() {
  local before t0 t1 t2 t3
  before=$(count)
  t0=$(now)
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiff24nc -r300 -sOutputFile="$work/gs.tif" "$1"
  t1=$(now)
  tiff2pdf -z -o "$work/gs.pdf" "$work/gs.tif"
  t2=$(now)
  lp -d pdf "$work/gs.pdf" > /dev/null
  wait_for "$before"
  t3=$(now)
  echo "$(echo "$t3 - $t0" | bc -l) $(stat -c %s "$(newest)") $(echo "$t1 - $t0" | bc -l)" \
    "$(echo "$t2 - $t1" | bc -l) $(echo "$t3 - $t2" | bc -l)" >> "$work/gs-$2.times"
  rm -f "$work/gs.tif" "$work/gs.pdf"
}
run_lp() {
  local before t0 t1
  before=$(count)
  t0=$(now)
  lp -d pdf "$1" > /dev/null
  wait_for "$before"
  t1=$(now)
  echo "$(echo "$t1 - $t0" | bc -l) $(stat -c %s "$(newest)")" >> "$work/lp-$2.times"
}

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
col() { awk -v c="$2" '{print $c}' "$work/$1.times" | median; }

routes=(hq gs sq lp)
echo "build $(awk -F= '/^CMAKE_BUILD_TYPE/ {print $2}' "$build/CMakeCache.txt");" \
  "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; $runs rounds"
for ((round = 0; round < runs; round++)); do
  order=()
  for ((i = 0; i < ${#routes[@]}; i++)); do order+=("${routes[(i + round) % ${#routes[@]}]}"); done
  for input in text photos; do
    for route in "${order[@]}"; do "run_$route" "$work/$input.pdf" "$input"; done
  done
  echo "round $((round + 1)) (order ${order[*]}) done, load $(cut -d' ' -f1 /proc/loadavg)"
done

for input in text photos; do
  pages=$(pdfinfo "$work/$input.pdf" | awk '/^Pages:/ {print $2}')
  hq=$(col hq-$input 1) gsr=$(col gs-$input 1) sq=$(col sq-$input 1) lpr=$(col lp-$input 1)
  printf '%-6s %2d pages, median of %d rounds, net seconds | bytes sent to CUPS:\n' "$input" \
    "$pages" "$runs"
  printf '  HQ engine          %7.3f s | %10d  (conversion %.3f, document %.3f, backend %.3f)\n' \
    "$hq" "$(col hq-$input 2)" "$(col hq-$input 3)" "$(col hq-$input 4)" "$(col hq-$input 5)"
  printf '  gs>tiff2pdf -z>lp  %7.3f s | %10d  (gs %.3f, tiff2pdf %.3f, lp to backend %.3f)\n' \
    "$gsr" "$(col gs-$input 2)" "$(col gs-$input 3)" "$(col gs-$input 4)" "$(col gs-$input 5)"
  printf '  SQ engine          %7.3f s | %10d\n' "$sq" "$(col sq-$input 2)"
  printf '  lp                 %7.3f s | %10d\n' "$lpr" "$(col lp-$input 2)"
  printf '  HQ: %.2fx faster than the gs route, %.2fx its bytes\n' \
    "$(echo "$gsr / $hq" | bc -l)" "$(echo "$(col hq-$input 2) / $(col gs-$input 2)" | bc -l)"
done

# Peak memory of the program: a 100-page photo PDF, and the text PDF then the photo PDF.
"$build/bench/pdf2image/make_bench_pdfs" "$work/t1.pdf" 1 "$work/photos100.pdf" 100
rss100=$("$bench" hq pdf "$capture" "$work/photos100.pdf" | awk '/peak-rss-kb/ {print $2}')
rssseq=$("$bench" hq pdf "$capture" "$work/text.pdf" "$work/photos.pdf" "$work/text.pdf" \
  "$work/photos.pdf" | awk '/peak-rss-kb/ {print $2}')
printf 'peak RSS: 100-page photo PDF %.1f MB; text, photo, text, photo in one process %.1f MB\n' \
  "$(echo "$rss100 / 1024" | bc -l)" "$(echo "$rssseq / 1024" | bc -l)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
