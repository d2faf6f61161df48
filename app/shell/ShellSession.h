#pragma once
// The objects one shell command works on, as the program itself would: the service wrapper, which
// decides the application directory, and a kernel on that directory. The kernel's messages are
// collected, not logged: a command shows the ones that matter to its user.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ServiceWiring.h"
#include "kernel/Kernel.h"
#include "kernel/SettingsValues.h"
#include "service/NTService.h"

class ShellSession {
 public:
  // appDirectory (UTF-8) overrides the program's rule when not empty.
  explicit ShellSession(const std::string& appDirectory);
  ~ShellSession();
  ShellSession(const ShellSession&) = delete;
  ShellSession& operator=(const ShellSession&) = delete;

  C_Kernel& Kernel() { return *kernel_; }
  C_KNTService& Service() { return *service_; }

  // Reads the settings and the channel file as they are now, without the system check.
  void ReadFiles();
  // Runs an edit of the channel file (one of the kernel's, true when it succeeded), then reads the
  // file back and compares it with the table: nothing, or the first problem.
  std::optional<std::string> Save(const std::function<bool()>& edit);
  // Writes the settings in which values differ from base (as read) into the settings file as it
  // is now: nothing, or the problem.
  std::optional<std::string> SaveSettings(const SettingsValues& base, const SettingsValues& values);

  // The messages sent since the last call, as UTF-8.
  std::vector<std::string> TakeMessages();
  // The first "ERROR" message among them, if any.
  static std::optional<std::string> FirstError(const std::vector<std::string>& messages);

 private:
  std::unique_ptr<C_KNTService> service_;
  std::unique_ptr<ServiceForKernel> serviceForKernel_;
  std::unique_ptr<C_Kernel> kernel_;
  std::vector<std::u16string> messages_;
};
