#!/bin/bash
# Turns a 2480 x 3508 JPEG and a 3-page 300-dpi TIFF into print documents with Spoolwatch's
# bitmap path, ImageMagick's convert and CUPS's imagetopdf, in the same run; then the peak memory
# of printing a 10-page and a 100-page 300-dpi TIFF.
# Usage: bench/bitmap/run-bitmap-bench.sh [build folder]   (needs imagemagick for convert)
set -euo pipefail
build=${1:-build}
bench="$build/bench/bitmap/bitmap_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" make "$work"

# Debian's ImageMagick policy forbids writing PDF. convert runs in a mount namespace of its own
# where a copy of the configuration without that rule covers /etc/ImageMagick-6; the system's
# files stay as they are. (Needs root for unshare; otherwise convert is left out.)
convert=/usr/bin/convert
if [ -d /etc/ImageMagick-6 ]; then
  cp -r /etc/ImageMagick-6 "$work/magick"
  sed -i '/pattern="PDF"/d' "$work/magick/policy.xml"
fi
magick_convert=(unshare -m sh -c
  'mount --bind "$1" /etc/ImageMagick-6 && shift && exec /usr/bin/convert "$@"' sh "$work/magick")
imagetopdf=/usr/lib/cups/filter/imagetopdf

seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }
best() {  # best of three runs of a command printing its own seconds on stdout's last line
  local best=999
  for _ in 1 2 3; do
    local t; t=$("$@")
    best=$(echo "$t $best" | awk '{print ($1 < $2) ? $1 : $2}')
  done
  echo "$best"
}

printf '%-12s %10s %10s %12s\n' file spoolwatch convert imagetopdf
for f in photo.jpg three.tif; do
  ours=$(best "$bench" print "$work/$f" "$work/ours.pdf")
  if [ -x "$convert" ]; then
    magick=$(best seconds "${magick_convert[@]}" "$work/$f" "$work/magick.pdf")
  else
    magick=n/a
  fi
  type=image/jpeg; [ "$f" = three.tif ] && type=image/tiff
  cups=$(best seconds sh -c "CONTENT_TYPE=$type '$imagetopdf' 1 bench bench 1 '' '$work/$f' > '$work/cups.pdf'")
  printf '%-12s %10s %10s %12s\n' "$f" "$ours" "$magick" "$cups"
  printf '%-12s %10s %10s %12s   (bytes out)\n' "" "$(stat -c %s "$work/ours.pdf")" \
    "$( [ -f "$work/magick.pdf" ] && stat -c %s "$work/magick.pdf" || echo n/a)" "$(stat -c %s "$work/cups.pdf")"
  rm -f "$work/magick.pdf"
done
echo "(imagetopdf converts only the first page of a multi-page TIFF)"

echo
echo "peak memory printing multi-page 300-dpi TIFFs (KiB, max resident set):"
for f in pages10.tif pages100.tif; do
  rss=$(/usr/bin/time -f %M "$bench" print "$work/$f" "$work/ours.pdf" 2>&1 >/dev/null | tail -1)
  printf '%-12s %10s KiB  %s pages in the PDF\n' "$f" "$rss" "$(pdfinfo "$work/ours.pdf" | awk '/^Pages:/ {print $2}')"
done
