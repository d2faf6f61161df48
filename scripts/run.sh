#!/usr/bin/env bash
# Installs what is missing, builds Spoolwatch, lays out its application directory under
# ~/Spoolwatch (the executable, its modules and data files, an empty Temp folder) and starts it
# there: the setup window with a display, scanning in the foreground without one.
# On a fresh machine it also makes sure a CUPS scheduler runs, adds the local PDF printer
# SpoolwatchPDF as the default printer when CUPS has no queue at all, and creates the first channel
# ~/SpoolwatchFiles -> the default printer when there is no channel file yet. A machine that
# already has queues or channels keeps them as they are.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
appdir=${SPOOLWATCH_HOME:-$HOME/Spoolwatch}
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"

bash "$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPOOLWATCH_TESTS=OFF -DSPOOLWATCH_BENCH=OFF
cmake --build "$top/build-release"
cmake --install "$top/build-release" --prefix "$appdir" --component appdir

# --- A running CUPS scheduler ---
cups_running() { LC_ALL=C lpstat -r 2>/dev/null | grep -q "scheduler is running"; }
if ! cups_running; then
  if [ -d /run/systemd/system ]; then
    echo "Starting CUPS through systemd ..."
    $sudo_cmd systemctl start cups
  else
    echo "Starting the CUPS scheduler (cupsd) ..."
    $sudo_cmd cupsd
  fi
  for _ in $(seq 1 50); do cups_running && break; sleep 0.2; done
  cups_running || { echo "ERROR The CUPS scheduler does not start; see /var/log/cups/error_log" >&2; exit 1; }
fi

# --- A printer: the local PDF printer when CUPS has none ---
pdf_queue=SpoolwatchPDF
if [ -z "$(LC_ALL=C lpstat -e 2>/dev/null || true)" ]; then
  echo "CUPS has no printer: adding the local PDF printer $pdf_queue as the default printer ..."
  $sudo_cmd lpadmin -p "$pdf_queue" -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd -E
  $sudo_cmd lpadmin -d "$pdf_queue"
fi
default_printer=$(LC_ALL=C lpstat -d 2>/dev/null | sed -n 's/^system default destination: //p')
[ -n "$default_printer" ] || default_printer=$(LC_ALL=C lpstat -e 2>/dev/null | head -n 1)

# Where a cups-pdf queue writes: the Out folder of its configuration, for the job's user (whose
# home the backend takes from the user database, not from $HOME).
pdf_folder() {
  local out home
  out=$(sed -n 's/^[[:space:]]*Out[[:space:]]\+//p' /etc/cups/cups-pdf.conf 2>/dev/null | tail -n 1)
  out=${out:-'${HOME}/PDF'}
  home=$(getent passwd "$(id -un)" | cut -d: -f6)
  out=${out//'${HOME}'/${home:-$HOME}}
  echo "${out//'${USER}'/$(id -un)}"
}
where_prints_go() {
  local queue=$1
  if LC_ALL=C lpstat -v "$queue" 2>/dev/null | grep -q "cups-pdf:/"; then
    # Every other file goes to the queue unchanged (printer-ready data); cups-pdf makes a blank
    # page of what is not PostScript or PDF.
    echo "as PDF files in $(pdf_folder) (PDF documents and pictures: BMP, JPEG, GIF, TIFF, G3 fax; other files go to the printer unchanged)"
  else
    echo "on the printer $queue"
  fi
}

# --- The first channel, through the shell interface ---
cd "$appdir"
archive=""
if [ ! -e Spoolwatcher.apc ]; then
  if [ -z "$default_printer" ]; then
    echo "ERROR CUPS has printers but none can be chosen as the default (lpstat -d)" >&2
    exit 1
  fi
  # Printed files are archived, not deleted: a file the printer cannot render is not lost.
  archive=$HOME/SpoolwatchPrinted
  mkdir -p "$HOME/SpoolwatchFiles" "$archive"
  ./spoolwatcher channel add --folder "$HOME/SpoolwatchFiles" --printer "$default_printer" \
    --after-print move --archive "$archive"
fi

echo
echo "Spoolwatch works in $appdir. Its print channels:"
while IFS= read -r line; do
  [ -n "$line" ] || continue
  queue=${line##* -> }
  echo "  $line: files dropped into the folder print $(where_prints_go "$queue")"
done < <(./spoolwatcher channel list)
if [ -n "$archive" ]; then
  echo "  The first channel moves each printed file to $archive instead of deleting it."
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "Starting the setup window."
else
  echo "No display: Spoolwatch scans in the foreground and shows its log here; Ctrl-C stops it."
fi
echo
exec ./spoolwatcher
