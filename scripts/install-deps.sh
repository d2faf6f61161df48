#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt and scripts/packages-windows.txt that are
# missing (the latter without recommended packages); installs nothing when all are present.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# The packages of a list that are not installed, one a line.
missing_of() {
  local p
  grep -vE '^\s*(#|$)' "$1" | while read -r p; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      echo "$p"
    fi
  done
}

mapfile -t missing < <(missing_of "$here/packages.txt")
mapfile -t missing_windows < <(missing_of "$here/packages-windows.txt")
if [ ${#missing[@]} -eq 0 ] && [ ${#missing_windows[@]} -eq 0 ]; then
  echo "All packages present."
  exit 0
fi
echo "Installing: ${missing[*]} ${missing_windows[*]}"
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo_cmd apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
if [ ${#missing_windows[@]} -gt 0 ]; then
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing_windows[@]}"
fi
