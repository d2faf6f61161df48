#!/usr/bin/env bash
# The Windows executable as a service, end to end under Wine: the settings and a channel written by
# the program's own shell, the program installed by its shell as a service of the service control
# manager and started, a raw file dropped into the channel's folder and printed byte for byte to
# the raw queue of the private CUPS daemon, the file removed, the service stopped with its last
# line in the log and removed.
# Then a JPEG, a 3-page TIFF and a PDF on each engine through a second channel on the daemon's PDF
# queue, each job rendered with Ghostscript and its pages counted.
# Arguments: the daemon's folder, spoolwatcher.exe, wine64, the folder of the program's test files.
#
# The service runs in a Wine prefix of its own, booted with CUPS_SERVER set: the service manager
# (services.exe) starts services with its own environment, and Wine's spooler reads the daemon's
# address from it.
set -euo pipefail
cupsd=$1
exe=$2
wine=$3
data=$4

fail() {
  echo "FAILED: $*" >&2
  if [ -f "$app/Spoolwatcher.log" ]; then
    echo "--- the service's log:" >&2
    iconv -f UTF-16 -t UTF-8 "$app/Spoolwatcher.log" >&2 || true
  fi
  exit 1
}

work=$(mktemp -d /tmp/spoolwatch-service-e2e.XXXXXX)
input="$work/in"
mkdir -p "$input"
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export CUPS_SERVER="localhost:$(cat "$cupsd/port")"
export PATH="$(dirname "$wine"):$PATH"
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'fail "line $LINENO: a command failed"' ERR
# Wine's own helpers must not hold ctest's pipes open.
"$wine" wineboot --init >/dev/null 2>&1 </dev/null
wineserver -w
wineserver -p >/dev/null 2>&1 </dev/null
"$wine" cmd /c exit >/dev/null 2>&1 </dev/null

win() { echo "Z:${1//\//\\}"; }
# The program lies on drive C: of the prefix: a service's program must lie where nobody else may
# change it, and /tmp (Z:\tmp) is writable by all.
app="$WINEPREFIX/drive_c/Spoolwatch"
mkdir -p "$app"
cp "$exe" "$app/spoolwatcher.exe"
# With the HQ engine's library it imports, the helper and the SQ engine's module from its folder.
for part in pdf2image.dll spoolconvert.exe pdfhandler.bin; do
  cp "$(dirname "$exe")/$part" "$app/" || fail "$part is not beside the program"
done
run() { "$wine" "$app/spoolwatcher.exe" --app-dir 'C:\Spoolwatch' "$@" </dev/null; }

# No load limit: the machine may be busy with other tests.
run settings MaxCPUload 100 || fail "the shell did not write the settings"
run channel add --folder "$(win "$input")" --printer raw ||
  fail "the shell did not add the channel"
documents="$work/documents"
mkdir -p "$documents"
run channel add --folder "$(win "$documents")" --printer pdf ||
  fail "the shell did not add the documents' channel"
run channel list

run service install || fail "the shell did not install the service"
# The service manager's database (the registry holds it) names the program (Wine's sc has no qc).
"$wine" reg query 'HKLM\System\CurrentControlSet\Services\Spoolwatcher' /v ImagePath </dev/null |
  grep -qi 'ImagePath.*"C:\\Spoolwatch.spoolwatcher\.exe"' ||
  fail "the service manager does not run the program as the service"
run service start || fail "the service did not start"

# Waits up to $2 seconds for the log to hold the line $1.
await_line() {
  for _ in $(seq $(($2 * 10))); do
    if [ -f "$app/Spoolwatcher.log" ] &&
      iconv -f UTF-16 -t UTF-8 "$app/Spoolwatcher.log" 2>/dev/null | grep -qF "$1"; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}
await_line "Print channel scanning started" 60 || fail "the service did not start scanning"

# A file that is complete when it appears: written beside the folder, then renamed into it.
head -c 3000 /dev/urandom >"$work/job.prn"
printf 'Spoolwatch raw end-to-end\r\n' >>"$work/job.prn"
cp "$work/job.prn" "$work/expected.prn"
mv "$work/job.prn" "$input/job.prn"

captured=""
for _ in $(seq 600); do
  for f in "$cupsd/capture/raw"/*.data; do
    [ -f "$f" ] && cmp -s "$f" "$work/expected.prn" && captured=$f
  done
  [ -n "$captured" ] && [ ! -e "$input/job.prn" ] && break
  sleep 0.1
done
[ -n "$captured" ] || fail "no job with the file's bytes reached the raw queue"
[ ! -e "$input/job.prn" ] || fail "the printed file was not deleted"

# Pictures and PDF documents through a second channel, on the daemon's PDF queue: each one's job
# is rendered and its pages counted.
pages_of() {
  rm -f "$work"/page-*.pgm
  gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r10 -sOutputFile="$work/page-%03d.pgm" "$1" \
    >/dev/null 2>&1 || true
  find "$work" -maxdepth 1 -name 'page-*.pgm' | wc -l
}
pdf_jobs() {
  local n=0
  for f in "$cupsd/capture/pdf"/*.data; do [ -f "$f" ] && n=$((n + 1)); done
  echo "$n"
}
# Prints file $1 (a path outside the folder) through the PDF queue and checks its job has $2 pages.
print_document() {
  local name before job
  name=$(basename "$1")
  before=$(pdf_jobs)
  cp "$1" "$work/staged-$name"
  mv "$work/staged-$name" "$documents/$name"
  for _ in $(seq 1200); do
    [ ! -e "$documents/$name" ] &&
      [ "$(pdf_jobs)" -gt "$before" ] && break
    sleep 0.1
  done
  [ ! -e "$documents/$name" ] || fail "$name was not printed and removed"
  job=$(ls -t "$cupsd/capture/pdf"/*.data | head -n 1)
  [ "$(pages_of "$job")" = "$2" ] || fail "the job of $name has $(pages_of "$job") pages, not $2"
  echo "$name: $2 pages"
}
# A 3-page TIFF, pages of 3 greys, made with the distribution's TIFF tools.
for grey in 40 120 200; do
  { printf 'P6\n64 48\n255\n'; head -c $((64 * 48 * 3)) /dev/zero | tr '\0' "\\$(printf '%03o' $grey)"; } \
    >"$work/page$grey.ppm"
  ppm2tiff -R 72 "$work/page$grey.ppm" "$work/page$grey.tif"
done
tiffcp "$work/page40.tif" "$work/page120.tif" "$work/page200.tif" "$work/three.tif"

pdf_pages=$(gs -q -dNODISPLAY -dNOSAFER -c "($data/TestFile.pdf) (r) file runpdfbegin pdfpagecount = quit")
print_document "$data/TestFile.jpg" 1
print_document "$work/three.tif" 3
print_document "$data/TestFile.pdf" "$pdf_pages"

# The PDF once more on the HQ engine: the setting is read when the service starts.
stop_service() {
  run service stop || fail "the shell did not stop the service"
  for _ in $(seq 300); do
    "$wine" sc query Spoolwatcher </dev/null | grep -q STOPPED && return 0
    sleep 0.1
  done
  fail "the service did not stop"
}
starts() { iconv -f UTF-16 -t UTF-8 "$app/Spoolwatcher.log" | grep -cF "Print channel scanning started"; }
stop_service
run settings UseHQengine 1 || fail "the shell did not choose the HQ engine"
started_before=$(starts)
run service start || fail "the service did not start again"
for _ in $(seq 600); do
  [ "$(starts)" -gt "$started_before" ] && break
  sleep 0.1
done
[ "$(starts)" -gt "$started_before" ] || fail "the service did not start scanning again"
cp "$data/TestFile.pdf" "$work/TestFile-hq.pdf"
print_document "$work/TestFile-hq.pdf" "$pdf_pages"

# Each job was followed until the spooler had printed it: no copy was kept as failed.
if iconv -f UTF-16 -t UTF-8 "$app/Spoolwatcher.log" | grep -F "ERROR"; then
  fail "the service logged an error"
fi

run service stop || fail "the shell did not stop the service"
stopped=""
for _ in $(seq 300); do
  if "$wine" sc query Spoolwatcher </dev/null | grep -q STOPPED; then
    stopped=yes
    break
  fi
  sleep 0.1
done
[ -n "$stopped" ] || fail "the service did not stop"
await_line "Print channel scanning stopped" 5 || fail "the log does not say that scanning stopped"
run service remove || fail "the shell did not remove the service"
if "$wine" reg query 'HKLM\System\CurrentControlSet\Services\Spoolwatcher' >/dev/null 2>&1 </dev/null; then
  fail "the service manager still knows the service"
fi
echo "printed $(stat -c %s "$captured") bytes byte for byte through the service; stopped"
