#!/usr/bin/env bash
# Runs the first-path benchmark against a private CUPS daemon of its own.
#   [ROUNDS=3] bench/firstpath/run-firstpath.sh BUILD_DIR [N] [IDLE_SECONDS]
set -euo pipefail
build=${1:?build folder}
n=${2:-1000}
idle=${3:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
dir=/tmp/spoolwatch-bench-cupsd-$$
bash "$root/tests/cupsd/start-cupsd.sh" "$dir" >/dev/null
trap 'bash "$root/tests/cupsd/stop-cupsd.sh" "$dir" >/dev/null 2>&1; rm -rf "$dir"' EXIT
export CUPS_SERVER="localhost:$(cat "$dir/port")"
lpadmin -p bench -E -v "capture:$dir/capture/bench"
mkdir -p "$dir/capture/bench"
"$build/bench/firstpath/firstpath_bench" throughput "$n" bench "$dir/capture/bench" "${ROUNDS:-3}"
"$build/bench/firstpath/firstpath_bench" idle 100 "$idle"
