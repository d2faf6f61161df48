#!/usr/bin/env bash
# Starts the private CUPS daemon of the test suite in folder $1 (created afresh), with its own
# configuration, spool, state, socket and loopback port; it never reads or writes the system's
# CUPS folders. The chosen port is written to $1/port, the daemon's PID to $1/cupsd.pid.
# Queues: raw (raw queue), pdf (PPD queue producing PDF), failing (backend ends every job with an
# error), slow (backend waits 3 s per job), rejecting (accepts no jobs). Each queue's jobs are
# captured in $1/capture/<queue>/.
set -euo pipefail
dir=$1
here=$(cd "$(dirname "$0")" && pwd)

bash "$here/stop-cupsd.sh" "$dir" >/dev/null 2>&1 || true
rm -rf "$dir"
mkdir -p "$dir"/{root,bin/backend,state,cache,spool,tmp,log,capture,ppd}
chmod 755 "$dir" "$dir"/{root,bin,bin/backend,capture}
chmod 1777 "$dir/tmp"

for sub in filter daemon cgi-bin notifier monitor driver; do
  [ -e "/usr/lib/cups/$sub" ] && ln -s "/usr/lib/cups/$sub" "$dir/bin/$sub"
done
for b in /usr/lib/cups/backend/*; do ln -s "$b" "$dir/bin/backend/"; done
# cupsd runs a backend as root only when it is owned by root and not readable by others.
install -m 0700 "$here/capture-backend.sh" "$dir/bin/backend/capture"
cp "$here/raw.types" "$here/raw.convs" "$dir/root/"
cp "$here"/*.ppd "$dir/ppd/"
chmod 644 "$dir"/ppd/*.ppd

cat > "$dir/cups-files.conf" <<CONF
ServerRoot $dir/root
ServerBin $dir/bin
StateDir $dir/state
CacheDir $dir/cache
RequestRoot $dir/spool
TempDir $dir/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/printcap
FileDevice Yes
CONF

# A port derived from the folder name, the next free one when it is taken.
hash=$(printf '%s' "$dir" | cksum | cut -d' ' -f1)
port=$((20000 + hash % 20000))
started=0
for attempt in $(seq 1 40); do
  while ss -Htan | awk '{print $4}' | grep -q ":$port\$"; do port=$((port + 1)); done
  cat > "$dir/cupsd.conf" <<CONF
LogLevel info
Listen $dir/cups.sock
Listen 127.0.0.1:$port
Browsing No
WebInterface No
DefaultAuthType None
MaxJobs 0
MaxJobsPerPrinter 0
MaxJobsPerUser 0
PreserveJobHistory On
PreserveJobFiles Off
JobRetryLimit 0
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  setsid cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" \
    </dev/null >"$dir/log/cupsd.out" 2>&1 &
  echo $! > "$dir/cupsd.pid"
  for i in $(seq 1 100); do
    if CUPS_SERVER="localhost:$port" lpstat -r 2>/dev/null | grep -q "scheduler is running"; then
      started=1
      break
    fi
    kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null || break
    sleep 0.05
  done
  [ $started = 1 ] && break
  kill "$(cat "$dir/cupsd.pid")" 2>/dev/null || true
  port=$((port + 1))
done
if [ $started != 1 ]; then
  echo "the private cupsd did not start; its log:" >&2
  cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
  exit 1
fi
echo "$port" > "$dir/port"

export CUPS_SERVER="localhost:$port"
cap=$dir/capture
lpadmin -p raw -E -v "capture:$cap/raw"
lpadmin -p pdf -E -v "capture:$cap/pdf" -P "$dir/ppd/spoolwatch-pdf.ppd"
lpadmin -p failing -E -v "capture:$cap/failing?exit=1" -o printer-error-policy=abort-job
lpadmin -p slow -E -v "capture:$cap/slow?delay=3"
lpadmin -p rejecting -E -v "capture:$cap/rejecting"
cupsreject rejecting
echo "private cupsd running at $CUPS_SERVER (folder $dir)"
