#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite twice: a normal build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build; then the Windows flavour, cross-built and run
# under Wine (scripts/test-windows.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
jobs=$(nproc)

run_suite() {
  local dir=$1
  shift
  cmake -S "$top" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

echo "=== Test suite: normal build ==="
run_suite "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "=== Test suite: AddressSanitizer + UndefinedBehaviorSanitizer build ==="
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_suite "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DSPOOLWATCH_SANITIZE=ON
echo "=== Test suite: Windows flavour (mingw-w64, under Wine) ==="
bash "$top/scripts/test-windows.sh"
