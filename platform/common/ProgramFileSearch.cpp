#include "platform/ProgramFiles.h"

#include <filesystem>

#include "platform/Files.h"

// The search for a program file, the same on every system; only where the running executable lies
// is each system's own (InstalledFolder).
namespace platform {

std::string InstalledFolderOf(const std::string& executablePath, ProgramFileKind kind) {
  const std::filesystem::path folder = std::filesystem::path(executablePath).parent_path();
  if (folder.filename() != "bin") return {};
  const char* below = kind == ProgramFileKind::Module ? "lib/spoolwatch/" : "share/spoolwatch/";
  std::string prefix = folder.parent_path().string();
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  return prefix + below;
}

std::string FindProgramFile(const std::string& appDirectory, const std::string& name,
                            ProgramFileKind kind) {
  const std::string inAppDirectory = appDirectory + name;
  if (FileExists(inAppDirectory)) return inAppDirectory;
  const std::string folder = InstalledFolder(kind);
  if (!folder.empty() && FileExists(folder + name)) return folder + name;
  return inAppDirectory;
}

}  // namespace platform
