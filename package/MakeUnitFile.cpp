// Writes the unit file the Debian package ships: the same text `spoolwatcher service install`
// writes, for /usr/bin/spoolwatcher running as the account "spoolwatch" in its state directory.
//   make-unit-file OUTPUT
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "service/UnitFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-unit-file OUTPUT\n");
    return 2;
  }
  std::string why;
  const std::optional<std::string> text = ComposeUnitFile(
      {"Spoolwatcher", "/usr/bin/spoolwatcher", "spoolwatch", kPackageStateDirectory}, &why);
  if (!text) {
    std::fprintf(stderr, "make-unit-file: %s\n", why.c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << *text;
  out.close();
  if (!out) {
    std::fprintf(stderr, "make-unit-file: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
