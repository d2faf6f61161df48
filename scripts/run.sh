#!/usr/bin/env bash
# Installs what is missing, builds Spoolwatch, lays out its application directory under
# ~/Spoolwatch (the executable, its modules and data files, an empty Temp folder) and starts it
# there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
appdir=${SPOOLWATCH_HOME:-$HOME/Spoolwatch}
bash "$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPOOLWATCH_TESTS=OFF
cmake --build "$top/build-release"
cmake --install "$top/build-release" --prefix "$appdir"
cd "$appdir"
exec ./spoolwatcher
