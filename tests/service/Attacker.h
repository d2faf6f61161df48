#pragma once
// The security suite's attacker, the unprivileged user nobody, and the settings the suite's root
// service runs under.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Campaign.h"
#include "ChildProgram.h"
#include "kernel/Kernel.h"
#include "kernel/SettingsValues.h"

namespace campaign {

inline constexpr uid_t kNobody = 65534;

// A shell command run as nobody; it is killed when the object goes. ChildProgram runs its program
// by path, searching no PATH.
inline std::unique_ptr<ChildProgram> AsNobody(const fs::path& outputFolder, const std::string& tag,
                                              const std::string& script,
                                              const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> line = {
      "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "sh", "-c", script};
  line.insert(line.end(), arguments.begin(), arguments.end());
  return std::make_unique<ChildProgram>(ChildProgram::Setup{line, {}, {}}, outputFolder, tag);
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Writes the settings the service reads when it next starts; the log names the files it speaks
// of, which the suite looks for.
inline ::testing::AssertionResult WriteSettings(Campaign& c, SettingsValues settings) {
  settings.LogFilename = true;
  C_Kernel kernel(c.folder_.AppDirectory());
  if (!kernel.WriteSettingsFile(settings))
    return ::testing::AssertionFailure() << "the settings file could not be written";
  return ::testing::AssertionSuccess();
}

}  // namespace campaign
