#!/usr/bin/env bash
# Runs the canvas test program (wine64 and the program, with the private CUPS daemon of folder $1
# as Wine's spooler), then renders each job it names in $1/canvas-checks.txt with Ghostscript:
# the job must have the named number of pages, ink on every page inside the picture's area (left
# top right bottom, fractions of the printable area in the document's orientation) and none on
# the right fifth beside it. A landscape page may come as landscape paper or, as printers take
# it, as portrait paper with the drawing turned a quarter either way. Lines:
#   <captured job> <pages> <left> <top> <right> <bottom> <portrait|landscape>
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
while read -r job pages left top right bottom orientation; do
  rm -f "$work"/*.pgm
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r30 -sOutputFile="$work/page-%03d.pgm" "$job"
  python3 - "$work" "$pages" "$left" "$top" "$right" "$bottom" "$orientation" <<'PY' || status=1
import glob, sys
folder, pages = sys.argv[1], int(sys.argv[2])
left, top, right, bottom = map(float, sys.argv[3:7])
landscape = sys.argv[7] == "landscape"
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
picture = (left + inset_x, top + inset_y, right - inset_x, bottom - inset_y)
beside = (0.8, top + inset_y, 0.98, bottom - inset_y)

def placements(w, h):
    """How the document's frame lies on the rendered page: a function of a rectangle."""
    if not landscape or w > h:
        return [lambda r: r]
    return [lambda r: (r[1], 1 - r[2], r[3], 1 - r[0]),  # turned anticlockwise
            lambda r: (1 - r[3], r[0], 1 - r[1], r[2])]  # turned clockwise

for number, path in enumerate(files, 1):
    w, h, pixels = read(path)
    found = []
    for place in placements(w, h):
        inside = inked(w, h, pixels, *place(picture))
        outside = inked(w, h, pixels, *place(beside))
        found.append(f"{inside:.0%} inked inside the picture's area, {outside:.0%} beside it")
        if inside >= 0.9 and outside <= 0.01:
            break
    else:
        sys.exit(f"check-canvas-job: page {number} ({w} x {h}): " + "; ".join(found))
print(f"check-canvas-job: {len(files)} {sys.argv[7]} pages, the picture inked on each")
PY
done <"$dir/canvas-checks.txt"
exit $status
