#!/usr/bin/env bash
# Fails when the links between the project's libraries form a cycle, or when a library links one
# it must only reach through an interface of its own. The graph file holds one "from to" line per
# link (written at configure time by LibraryGraph.cmake).
set -u

# The kernel owns the interfaces through which the entry wires in the service wrapper and the
# window (ServiceLink, WindowLink): it never links either.
forbidden=("spoolkernel spoolservice" "spoolkernel spoolwindow")

check() {
  local graph=$1 loop
  # An empty graph would pass whatever the build links: the graph writer itself went wrong.
  if ! grep -q '[^[:space:]]' "$graph" 2>/dev/null; then
    echo "no library links found in $graph"
    return 2
  fi
  local link
  for link in "${forbidden[@]}"; do
    if grep -qx "$link" "$graph"; then
      echo "forbidden link: $link (the kernel reaches it only through its own interface)"
      return 1
    fi
  done
  if loop=$(tsort "$graph" 2>&1 >/dev/null); then
    echo "no cycle among the links of $(awk '{print $1; print $2}' "$graph" | sort -u | wc -l) libraries"
    return 0
  fi
  echo "the project's libraries link each other in a cycle (tsort names its members):"
  echo "$loop"
  echo "links:"
  sort "$graph"
  return 1
}

if [ "${1:-}" = "--self-test" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  status=0
  printf 'app kernel\napp window\nwindow kernel\nkernel service\nkernel platform\nservice platform\n' > "$tmp/layered"
  if ! check "$tmp/layered" > /dev/null; then echo "a layered graph was refused"; status=1; fi
  printf 'kernel service\nservice kernel\n' > "$tmp/two"
  if check "$tmp/two" > /dev/null; then echo "not caught: two libraries linking each other"; status=1; fi
  printf 'app kernel\nkernel service\nservice platform\nplatform kernel\n' > "$tmp/three"
  if check "$tmp/three" > /dev/null; then echo "not caught: a cycle through three libraries"; status=1; fi
  printf 'spoolapp spoolkernel\nspoolkernel spoolservice\nspoolservice spoolplatform\n' > "$tmp/kernelservice"
  if check "$tmp/kernelservice" > /dev/null; then echo "not caught: the kernel linking the service wrapper"; status=1; fi
  printf '\n' > "$tmp/empty"
  if check "$tmp/empty" > /dev/null; then echo "an empty graph was taken as acyclic"; status=1; fi
  exit $status
fi

check "$1"
