#!/bin/sh
# Capture backend of the test spooler: writes each job's exact bytes to <dir>/<job-id>.data and
# its title, copies, options and content type to <dir>/<job-id>.meta. The device URI names the
# folder and optional parameters: capture:/dir?delay=SECONDS&exit=CODE
#   delay  waits before taking the data (a slow printer)
#   exit   ends the job with this backend exit code after the data was taken (a failing printer),
#          with an error message naming the job and the code
# Both files are written under a temporary name and renamed into place when complete.
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Spoolwatch test capture"'
  exit 0
fi
if [ $# -lt 5 ]; then
  echo "ERROR: usage: capture job-id user title copies options [file]" >&2
  exit 1
fi
job=$1 user=$2 title=$3 copies=$4 options=$5
uri=${DEVICE_URI#capture:}
dir=${uri%%\?*}
params=
case $uri in *\?*) params=${uri#*\?} ;; esac
delay=0
code=0
for p in $(echo "$params" | tr '&' ' '); do
  case $p in
    delay=*) delay=${p#delay=} ;;
    exit=*) code=${p#exit=} ;;
  esac
done
mkdir -p "$dir" || exit 1
[ "$delay" != 0 ] && sleep "$delay"
if [ $# -ge 6 ]; then
  cat "$6" > "$dir/$job.data.part" || exit 1
else
  cat > "$dir/$job.data.part" || exit 1
fi
{
  printf 'job-id=%s\n' "$job"
  printf 'user=%s\n' "$user"
  printf 'title=%s\n' "$title"
  printf 'copies=%s\n' "$copies"
  printf 'options=%s\n' "$options"
  printf 'content-type=%s\n' "$CONTENT_TYPE"
  printf 'final-content-type=%s\n' "$FINAL_CONTENT_TYPE"
  printf 'printer=%s\n' "$PRINTER"
} > "$dir/$job.meta.part" || exit 1
mv "$dir/$job.meta.part" "$dir/$job.meta" || exit 1
mv "$dir/$job.data.part" "$dir/$job.data" || exit 1
# A failing printer says why, as real backends do: the server keeps it as the job's reason.
[ "$code" != 0 ] && echo "ERROR: the capture printer ends job $job with code $code" >&2
exit "$code"
