#!/usr/bin/env bash
# Runs the canvas test program (wine64 and the program, with the private CUPS daemon of folder $1
# as Wine's spooler), then renders each job it names in $1/canvas-checks.txt with Ghostscript:
# the job must have the named number of pages, ink on every page inside the picture's area (left
# top right bottom, fractions of the printable area) and none on the page's right fifth beside
# it. Lines: <captured job> <pages> <left> <top> <right> <bottom>.
set -euo pipefail
dir=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
rm -f "$dir/canvas-checks.txt"
bash "$here/with-private-cupsd.sh" "$dir" "$@"
# Listing the tests (ctest's discovery) or running a part of them checks nothing more.
[ -s "$dir/canvas-checks.txt" ] || exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
while read -r job pages left top right bottom; do
  rm -f "$work"/*.pgm
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r30 -sOutputFile="$work/page-%03d.pgm" "$job"
  python3 - "$work" "$pages" "$left" "$top" "$right" "$bottom" <<'PY' || status=1
import glob, sys
folder, pages = sys.argv[1], int(sys.argv[2])
left, top, right, bottom = map(float, sys.argv[3:7])
files = sorted(glob.glob(folder + "/page-*.pgm"))
if len(files) != pages:
    sys.exit(f"check-canvas-job: {len(files)} pages rendered instead of {pages}")

def read(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:]

def inked(w, h, pixels, x0, y0, x1, y1):
    xs, ys = range(int(x0 * w), int(x1 * w)), range(int(y0 * h), int(y1 * h))
    dark = sum(1 for y in ys for x in xs if pixels[y * w + x] < 200)
    return dark / max(1, len(xs) * len(ys))

# Margins move the printable area on the page: the inner part of the area is checked.
inset_x, inset_y = (right - left) / 4, (bottom - top) / 4
for number, path in enumerate(files, 1):
    w, h, pixels = read(path)
    inside = inked(w, h, pixels, left + inset_x, top + inset_y, right - inset_x, bottom - inset_y)
    beside = inked(w, h, pixels, 0.8, top + inset_y, 0.98, bottom - inset_y)
    if inside < 0.9 or beside > 0.01:
        sys.exit(f"check-canvas-job: page {number}: {inside:.0%} inked inside the picture's "
                 f"area, {beside:.0%} beside it")
print(f"check-canvas-job: {len(files)} pages, the picture inked on each")
PY
done <"$dir/canvas-checks.txt"
exit $status
