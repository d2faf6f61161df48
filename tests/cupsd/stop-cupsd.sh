#!/usr/bin/env bash
# Stops the private CUPS daemon started in folder $1 and removes the folder.
set -u
dir=$1
if [ -f "$dir/cupsd.pid" ]; then
  pid=$(cat "$dir/cupsd.pid")
  # Only our own daemon: a process of that PID running with this folder's configuration.
  if tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "$dir/cupsd.conf"; then
    kill -TERM "$pid" 2>/dev/null
    for i in $(seq 1 100); do
      state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null || echo gone)
      [ "$state" = gone ] || [ "$state" = Z ] && break
      sleep 0.05
    done
  fi
fi
if [ "${SPOOLWATCH_KEEP_CUPSD:-}" = "" ]; then rm -rf "$dir"; fi
echo "private cupsd stopped"
