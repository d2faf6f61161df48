#include "FreshFile.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/Files.h"

namespace pdfrender {

std::optional<FreshFile> CreateFreshFile(const std::string& path, std::string* error) {
  // mkstemp creates with O_EXCL under a name of its own.
  std::string pattern = path + ".XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    if (error) *error = "cannot create a file beside " + path + ": " + platform::ErrorText(errno);
    return std::nullopt;
  }
  return FreshFile{fd, pattern};
}

void CloseFreshFile(const FreshFile& file) {
  close(file.descriptor);
}

bool RenameReplacing(const std::string& from, const std::string& to, std::string* error) {
  // rename replaces the entry under `to`, a link too, and follows none.
  if (std::rename(from.c_str(), to.c_str()) == 0) return true;
  if (error) *error = "cannot rename " + from + " to " + to + ": " + platform::ErrorText(errno);
  return false;
}

}  // namespace pdfrender
