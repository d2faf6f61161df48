/*
 * Program file names are their stems unchanged; InstalledFolder passes the executable's path, read
 * from /proc/self/exe, on to InstalledFolderOf, or returns empty when the link cannot be read.
 */
#include "platform/ProgramFiles.h"

#include <filesystem>
#include <system_error>

namespace platform {

std::string ProgramFileName(const std::string& stem) {
  return stem;
}

std::string InstalledFolder(ProgramFileKind kind) {
  std::error_code error;
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return InstalledFolderOf(executable.string(), kind);
}

}  // namespace platform
