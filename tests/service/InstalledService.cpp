/*
 * Sets up the program as an installed service for the service tests. The program, its settings and
 * one channel are copied into a folder, then the systemd unit is installed and pointed at the
 * harness's CUPS daemon through a drop-in, started, and awaited in the log. The constructor
 * records failures in why_ rather than asserting, so a failed step only leaves started_ false. The
 * destructor stops and removes only a unit that is actually installed.
 */
#include "InstalledService.h"

#include <gtest/gtest.h>

#include "Fixtures.h"
#include "SystemdSupport.h"
#include "TestSpooler.h"
#include "kernel/Kernel.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDropIn = "/etc/systemd/system/spoolwatcher.service.d";

}  // namespace

SettingsValues InstalledSettings() {
  SettingsValues settings;
  settings.MaxCPUload = 101;
  return settings;
}

void CopyProgramInto(const fs::path& folder) {
  fs::copy_file(SPOOLWATCHER_EXE, folder / "spoolwatcher");
  for (const char* module : {"libpdf2image.so", "spoolconvert"})
    fs::copy_file(fs::path(SPOOLWATCH_MODULES) / module, folder / module);
}

void LayOutInstalledFolder(const TempDir& folder, const PrintChannel& channel,
                           const SettingsValues& settings) {
  CopyProgramInto(folder.Path());
  fs::create_directory(folder / "Temp");
  fs::create_directory(folder / "in");
  C_Kernel kernel(folder.AppDirectory());
  kernel.ReplaceChannels({channel});
  ASSERT_TRUE(kernel.WriteSettingsFile(settings));
  ASSERT_TRUE(kernel.WriteChannelFile(false));
}

InstalledService::InstalledService(const TempDir& folder, const PrintChannel& channel,
                                   const SettingsValues& settings)
    : folder_(folder) {
  const std::string cupsServer = testspooler::Use(&why_);
  // An empty server means Use has already filled why_; setup_ stays null, so the destructor does
  // nothing.
  if (cupsServer.empty()) return;
  LayOutInstalledFolder(folder, channel, settings);
  desktopLog_ = std::make_unique<C_KLog>((desktop_ / "Spoolwatcher.log").string());
  setup_ = std::make_unique<C_KNTService>("Spoolwatcher", nullptr, nullptr, true);
  desktopLogForService_ = std::make_unique<LogForService>(*desktopLog_);
  setup_->Log = desktopLogForService_.get();
  setup_->ServiceExePath = (folder / "spoolwatcher").string();
  if (!setup_->Install()) {
    why_ = "install: " + setup_->LastErrorText;
    return;
  }
  // The service reaches the private CUPS daemon of the namespace.
  fs::create_directory(kDropIn);
  WriteFileBytes(kDropIn / "cups.conf", "[Service]\nEnvironment=CUPS_SERVER=" + cupsServer + "\n");
  // The reload makes systemd read the new drop-in before Start. Its result is ignored.
  RunTool({"systemctl", "daemon-reload"});
  if (!setup_->Start()) {
    why_ = "start: " + setup_->LastErrorText;
    return;
  }
  // started_ becomes true only if the running line appears within WaitUntil's default limit.
  started_ =
      WaitUntil([&] { return FindLine(LogLines(LogFile()), "... service is running") >= 0; });
  if (!started_) why_ = "the service did not report running";
}

InstalledService::~InstalledService() {
  if (!setup_) return;
  if (setup_->ServiceInstalled) {
    setup_->Stop();
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing if the drop-in is already gone.
    fs::remove_all(kDropIn, ignored);
    setup_->Remove();
  }
}
