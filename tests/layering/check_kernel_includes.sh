#!/usr/bin/env bash
# Fails when a source file under the given folder includes a platform header.
set -u
forbidden='#[[:space:]]*include[[:space:]]*[<"]((cups|cairo|pango|pangocairo|glib|gio|systemd|sys|arpa|netinet|net|linux|Qt[A-Za-z]*|X11)/|Q[A-Z][A-Za-z]*(\.h)?[>"]|qt|cairo|pango|tiffio|tiff\.h|jpeglib|gif_lib|mupdf|unistd\.h|fcntl\.h|dirent\.h|dlfcn\.h|pthread\.h|poll\.h|signal\.h|termios\.h|syslog\.h|pwd\.h|grp\.h|spawn\.h|iconv\.h|langinfo\.h|semaphore\.h|sched\.h|netdb\.h|libgen\.h|fnmatch\.h|glob\.h|wordexp\.h|utime\.h|aio\.h|mqueue\.h|ftw\.h|windows\.h)'

check() {
  local dir=$1
  local hits
  hits=$(grep -rnE "$forbidden" "$dir" --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "kernel/ includes platform headers (use platform/ instead):"
    echo "$hits"
    return 1
  fi
  echo "kernel/ includes no platform header"
  return 0
}

if [ "${1:-}" = "--self-test" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  status=0
  for inc in '<cups/cups.h>' '<cairo.h>' '<pango/pangocairo.h>' '<QWidget>' '<QtCore/QString>' \
             '<systemd/sd-bus.h>' '<unistd.h>' '<sys/stat.h>' '<dirent.h>' '"fcntl.h"'; do
    printf '#include %s\n' "$inc" > "$tmp/bad.cpp"
    if check "$tmp" > /dev/null; then echo "not caught: #include $inc"; status=1; fi
  done
  printf '#include <string>\n#include "platform/Files.h"\n#include <cstdio>\n' > "$tmp/bad.cpp"
  if ! check "$tmp" > /dev/null; then echo "standard and platform/ includes were refused"; status=1; fi
  exit $status
fi

check "$1"
