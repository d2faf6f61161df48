#!/usr/bin/env bash
# Runs a command (wine64 and a test program) with CUPS_SERVER pointing at the private CUPS daemon
# of folder $1, so that Wine's spooler lists and prints to its queues. Before the daemon runs (when
# ctest lists the program's tests) it points at a socket that does not exist, never at the
# machine's own daemon.
set -euo pipefail
dir=$1
shift
if [ -s "$dir/port" ]; then
  CUPS_SERVER="localhost:$(cat "$dir/port")"
else
  CUPS_SERVER="$dir/no-cupsd.sock"
fi
export CUPS_SERVER
exec "$@"
