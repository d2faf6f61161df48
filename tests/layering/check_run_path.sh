#!/usr/bin/env bash
# Fails when a built program's or library's run path (RUNPATH or RPATH) holds an empty element: the
# dynamic loader reads one as the current folder, so whoever chooses the folder a program is
# started from would choose its libraries.
set -u

# Empty elements of a colon-separated run path, said as a reason; nothing when there are none.
empty_element() {
  case "$1" in
    :* | *: | *::*) echo "an empty element (the current folder)" ;;
  esac
}

if [ "${1:-}" = "--self-test" ]; then
  status=0
  for bad in ':' ':::::' '/lib:' ':/lib' '/a::/b' '$ORIGIN:'; do
    [ -n "$(empty_element "$bad")" ] || { echo "not caught: '$bad'"; status=1; }
  done
  for good in '/lib' '$ORIGIN:$ORIGIN/../lib/spoolwatch' '/a:/b'; do
    [ -z "$(empty_element "$good")" ] || { echo "refused: '$good'"; status=1; }
  done
  exit $status
fi

status=0
for file in "$@"; do
  paths=$(readelf -d "$file" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]$/\2/p')
  while IFS= read -r path; do
    [ -n "$path" ] || continue
    why=$(empty_element "$path")
    if [ -n "$why" ]; then
      echo "$file: run path [$path] holds $why"
      status=1
    fi
  done <<< "$paths"
done
[ $status -eq 0 ] && echo "no empty element in the run paths of $# files"
exit $status
