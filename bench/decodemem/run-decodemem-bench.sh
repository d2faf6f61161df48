#!/bin/bash
# Peak memory (max resident set) of decoding small files whose headers claim 12000 x 12000
# pictures: at the size an A4 page at 300 dpi needs (3507 dots along its longer side) and whole.
# Usage: bench/decodemem/run-decodemem-bench.sh [build folder]
set -euo pipefail
build=${1:-build}
bench="$build/bench/decodemem/decodemem_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" make "$work"

a4side=3507  # 297 mm at 300 dpi
peak() { /usr/bin/time -f %M "$bench" decode "$1" "$2" 2>&1 >/dev/null | tail -1; }
what() { "$bench" decode "$1" "$2"; }

printf '%-10s %9s %12s %12s   %s\n' file bytes 'A4 KiB' 'whole KiB' 'decoded at A4 / whole'
for f in cut.jpg arith.jpg rle.bmp tiny.gif g4.tif lzw.tif; do
  printf '%-10s %9s %12s %12s   %s / %s\n' "$f" "$(stat -c %s "$work/$f")" \
    "$(peak "$work/$f" "$a4side")" "$(peak "$work/$f" 0)" \
    "$(what "$work/$f" "$a4side")" "$(what "$work/$f" 0)"
done
echo "(a process that decodes nothing: $(/usr/bin/time -f %M "$bench" 2>&1 >/dev/null | tail -1) KiB)"
