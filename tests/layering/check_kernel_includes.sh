#!/usr/bin/env bash
# Fails when a source file under the given folder includes a platform header: one of Linux and the
# libraries on it, one of Windows (any letter case, as Windows file names go), or a private header
# of platform/linux/ or platform/windows/ (system/, spooler/, canvas/, imaging/).
set -u
forbidden='#[[:space:]]*include[[:space:]]*[<"]((cups|cairo|pango|pangocairo|glib|gio|systemd|sys|arpa|netinet|net|linux|Qt[A-Za-z]*|X11)/|Q[A-Z][A-Za-z]*(\.h)?[>"]|qt|cairo|pango|tiffio|tiff\.h|jpeglib|gif_lib|mupdf|unistd\.h|fcntl\.h|dirent\.h|dlfcn\.h|pthread\.h|poll\.h|signal\.h|termios\.h|syslog\.h|pwd\.h|grp\.h|spawn\.h|iconv\.h|langinfo\.h|semaphore\.h|sched\.h|netdb\.h|libgen\.h|fnmatch\.h|glob\.h|wordexp\.h|utime\.h|aio\.h|mqueue\.h|ftw\.h|windows\.h)|#[[:space:]]*include[[:space:]]*"(system|spooler|canvas|imaging)/'
windows='#[[:space:]]*include[[:space:]]*[<"](windows|winspool|winsvc|winbase|winuser|wingdi|winerror|winnt|winreg|winioctl|winternl|shlobj|shellapi|shlwapi|objbase|ole2|combaseapi|wincodec|commdlg|aclapi|sddl|lmcons|psapi|tlhelp32|io|direct|process|tchar|wtsapi32|userenv)\.h[>"]'

check() {
  local dir=$1
  local hits
  local sources=(--include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc')
  hits=$( (grep -rnE "$forbidden" "$dir" "${sources[@]}"; grep -rniE "$windows" "$dir" "${sources[@]}") 2>/dev/null)
  if [ -n "$hits" ]; then
    echo "$dir includes platform headers (use platform/ instead):"
    echo "$hits"
    return 1
  fi
  echo "$dir includes no platform header"
  return 0
}

if [ "${1:-}" = "--self-test" ]; then
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  status=0
  for inc in '<cups/cups.h>' '<cairo.h>' '<pango/pangocairo.h>' '<QWidget>' '<QtCore/QString>' \
             '<systemd/sd-bus.h>' '<unistd.h>' '<sys/stat.h>' '<dirent.h>' '"fcntl.h"' \
             '<windows.h>' '<Windows.h>' '<winspool.h>' '<WinSvc.h>' '<io.h>' '<wincodec.h>' \
             '"system/Win32.h"' '"spooler/SpoolerPpd.h"'; do
    printf '#include %s\n' "$inc" > "$tmp/bad.cpp"
    if check "$tmp" > /dev/null; then echo "not caught: #include $inc"; status=1; fi
  done
  printf '#include <string>\n#include "platform/Files.h"\n#include <cstdio>\n#include "printing/PrintJob.h"\n#include <ios>\n' > "$tmp/bad.cpp"
  if ! check "$tmp" > /dev/null; then echo "standard and platform/ includes were refused"; status=1; fi
  exit $status
fi

check "$1"
