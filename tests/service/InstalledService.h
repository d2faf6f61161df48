#pragma once
// The installed program as the service for the service tests: a folder of its own with the
// executable, Temp, the settings and one channel, installed and started as spoolwatcher.service
// on the private CUPS daemon of the harness, stopped and removed again when the object goes.
#include <filesystem>
#include <memory>
#include <string>

#include "TempDir.h"
#include "app/ServiceWiring.h"
#include "kernel/Log.h"
#include "kernel/PrintChannel.h"
#include "kernel/SettingsValues.h"
#include "service/NTService.h"

// The settings of an installed test program: passes run whatever the machine's load (the CPU
// limit is never reached), so the tests do not depend on what else runs on the machine.
SettingsValues InstalledSettings();

// The program as an application directory holds it: the executable with the engine's library and
// the conversion helper beside it, where its run path ($ORIGIN) finds them.
void CopyProgramInto(const std::filesystem::path& folder);

// The installed folder: the executable, its Temp folder, the settings and `channel`.
void LayOutInstalledFolder(const TempDir& folder, const PrintChannel& channel,
                           const SettingsValues& settings = InstalledSettings());

class InstalledService {
 public:
  // Lays out `folder`, installs and starts the service; Started() tells whether it runs, Why()
  // why not.
  InstalledService(const TempDir& folder, const PrintChannel& channel,
                   const SettingsValues& settings = InstalledSettings());
  ~InstalledService();
  InstalledService(const InstalledService&) = delete;
  InstalledService& operator=(const InstalledService&) = delete;

  bool Started() const { return started_; }
  const std::string& Why() const { return why_; }
  C_KNTService& Setup() { return *setup_; }
  std::filesystem::path LogFile() const { return folder_.Path() / "Spoolwatcher.log"; }

 private:
  const TempDir& folder_;
  TempDir desktop_;
  std::unique_ptr<C_KLog> desktopLog_;
  std::unique_ptr<LogForService> desktopLogForService_;
  std::unique_ptr<C_KNTService> setup_;
  bool started_ = false;
  std::string why_;
};
