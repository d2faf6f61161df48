#!/usr/bin/env bash
# Starts the private CUPS daemon of folder $1 again after stop-cupsd.sh stopped it with
# SPOOLWATCH_KEEP_CUPSD set: same configuration, port, queues and captured jobs.
set -euo pipefail
dir=$1
port=$(cat "$dir/port")
setsid cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" \
  </dev/null >>"$dir/log/cupsd.out" 2>&1 &
echo $! > "$dir/cupsd.pid"
for i in $(seq 1 100); do
  if CUPS_SERVER="localhost:$port" lpstat -r 2>/dev/null | grep -q "scheduler is running"; then
    echo "private cupsd running again at localhost:$port"
    exit 0
  fi
  kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null || break
  sleep 0.05
done
echo "the private cupsd did not start again; its log:" >&2
tail -n 20 "$dir/log/error_log" >&2 2>/dev/null || true
exit 1
