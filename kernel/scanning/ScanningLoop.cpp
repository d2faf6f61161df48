#include <algorithm>
#include <chrono>
#include <exception>

#include "KernelState.h"
#include "kernel/HeldPrintFile.h"
#include "kernel/Kernel.h"
#include "kernel/ScanningLines.h"
#include "kernel/ServiceLink.h"
#include "platform/Clock.h"
#include "platform/FileTransfer.h"
#include "platform/Files.h"
#include "platform/FolderChanges.h"
#include "platform/Lock.h"
#include "platform/ScopeExit.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"
#include "printing/HeldCopies.h"
#include "printing/TempFolder.h"
#include "scanning/ScanRules.h"

namespace {

constexpr int kIterationsPerPass = 10;
constexpr int kIterationsPerReload = 100;
constexpr int kIterationSleepMs = 100;
constexpr int kChannelSleepMs = 10;

bool InService(const C_Kernel& kernel) {
  return kernel.Service() != nullptr && kernel.Service()->ServiceRunning();
}

void ScanChannelSafely(C_Kernel& kernel, int32_t index) {
  try {
    kernel.ScanChannelFolder(index, false);
  } catch (const std::exception& e) {
    // Whatever went wrong in this channel, the other channels go on being served.
    KernelState& st = StateOf(kernel);
    const std::u16string line = u"ERROR Scanning the folder " + st.CurrentFolder + u" failed: " +
                                platform::Utf8ToUtf16(e.what());
    kernel.Report(line);
    if (index < st.ChannelCount)
      st.Activity.Failed(st.ChannelTable[static_cast<std::size_t>(index)], line);
  }
}

// The copies held from an earlier run are followed again; what waits and what failed is told.
void TakeUpHeldCopies(C_Kernel& kernel) {
  StateOf(kernel).Held->Load();
  const std::size_t held = StateOf(kernel).Held->Count();
  if (held > 0) {
    kernel.Report(platform::Utf8ToUtf16(std::to_string(held)) + u" printed files are held in " +
                  platform::Utf8ToUtf16(StateOf(kernel).Held->SentFolder()) +
                  u" until their printers complete them");
  }
  const std::size_t failed = FailedPrintFiles(kernel).size();
  if (failed > 0) {
    kernel.Report(platform::Utf8ToUtf16(std::to_string(failed)) +
                  u" files that failed to print are kept in " +
                  platform::Utf8ToUtf16(StateOf(kernel).Held->FailedFolder()));
  }
}

void RunScanningPass(C_Kernel& kernel) {
  kernel.FollowHeldJobsWhenDue();
  KernelState& st = StateOf(kernel);
  const int32_t load = kernel.MeasureCpuLoad();
  const bool skipped = LoadSkipsPass(load, st.MaxCPUload);
  // The lines are made only when one is told, not at every pass.
  const auto limit = [&st] {
    return platform::Utf8ToUtf16(std::to_string(st.MaxCPUload)) + u" % (MaxCPUload)";
  };
  switch (st.CpuPause.Observe(skipped, LoadPause::Clock::now())) {
    case LoadPause::Change::HeldBack:
      kernel.Report(u"Scanning is held back: the CPU load has stayed at or above " + limit() +
                    u" for a minute");
      break;
    case LoadPause::Change::Resumed:
      kernel.Report(u"Scanning goes on: the CPU load is below " + limit() + u" again");
      break;
    case LoadPause::Change::None:
      break;
  }
  if (skipped) return;
  if (StateOf(kernel).FolderChanges) StateOf(kernel).FolderChanges->NewPass();
  for (int32_t i = 0; i < StateOf(kernel).ChannelCount; ++i) {
    if (kernel.StopSeen()) return;
    PrintChannel& channel = StateOf(kernel).ChannelTable[static_cast<std::size_t>(i)];
    channel.ScanCountdown.Set(channel.ScanCountdown.Get() - 1);
    if (channel.ScanCountdown.Get() > 0) continue;
    if (channel.Active == 1 &&
        ChannelHoursOpen(channel.ActiveFromHour, channel.ActiveToHour, platform::Now().hour)) {
      ScanChannelSafely(kernel, i);
    }
    // The scan may have reloaded the table; index it anew.
    if (i < StateOf(kernel).ChannelCount) {
      PrintChannel& again = StateOf(kernel).ChannelTable[static_cast<std::size_t>(i)];
      again.ScanCountdown.Set(again.ScanInterval.Get());
    }
    // The pause lets a window handle its events; without a window there is nothing to wait for.
    if (StateOf(kernel).Window) {
      kernel.PumpMessages();
      platform::SleepMilliseconds(kChannelSleepMs);
    }
  }
}

// The service's status line, sent when it changed: channels, files printed since the start, copies
// held until CUPS completes their jobs, copies of failed prints.
void ShowServiceStatus(C_Kernel& kernel) {
  if (!InService(kernel)) return;
  KernelState& st = StateOf(kernel);
  int32_t active = 0;
  for (int32_t i = 0; i < st.ChannelCount; ++i)
    active += st.ChannelTable[static_cast<std::size_t>(i)].Active == 1 ? 1 : 0;
  std::string line =
      ServiceStatusLine(st.ChannelCount, active, st.PrintedCount, st.Held ? st.Held->Count() : 0,
                        FailedPrintFiles(kernel).size());
  if (line == st.ShownServiceStatus) return;
  st.ShownServiceStatus = std::move(line);
  kernel.Service()->ShowStatus(st.ShownServiceStatus);
}

// Sleeps up to `milliseconds`; the service manager's stop request (or the stop signal in the
// foreground) ends the wait at once. Without the service wrapper a stop can only come from this
// thread, so there is nothing to wait for.
void WaitForStop(C_Kernel& kernel, int milliseconds) {
  if (kernel.Service() == nullptr) {
    platform::SleepMilliseconds(milliseconds);
  } else if (kernel.Service()->WaitForStopRequest(std::chrono::milliseconds(milliseconds))) {
    kernel.RequestStop();
  }
}

// The loop itself: a pass about once a second, a look at the configuration files about every
// ten seconds, until the service's stop event or a stop request.
void ScanUntilStopped(C_Kernel& kernel) {
  int passCountdown = kIterationsPerPass;
  int reloadCountdown = kIterationsPerReload;
  for (;;) {
    if (kernel.StopSeen()) break;
    if (kernel.Service()) kernel.Service()->TakePauseAndContinue();
    if (StateOf(kernel).FolderScanIdle && --passCountdown == 0) {
      RunScanningPass(kernel);
      ShowServiceStatus(kernel);
      passCountdown = kIterationsPerPass;
    }
    if (kernel.Service() && kernel.Service()->TakeReloadRequest()) {
      // A reload reads both files in full, changed or not.
      kernel.ReadSettings(false);
      reloadCountdown = kIterationsPerReload;
    } else if (--reloadCountdown == 0) {
      kernel.ReadSettings(true);
      reloadCountdown = kIterationsPerReload;
    }
    if (StateOf(kernel).Window) {
      // The window stays responsive: its events are handled every iteration.
      kernel.PumpMessages();
      platform::SleepMilliseconds(kIterationSleepMs);
    } else {
      // Nothing to pump: the iterations up to the next due pass or look at the files are slept
      // through at once, so an idle loop wakes about once a second instead of ten times.
      const int due = std::min(passCountdown, reloadCountdown);
      WaitForStop(kernel, due * kIterationSleepMs);
      // The iterations slept through count as run: the next one is the due one.
      passCountdown -= due - 1;
      reloadCountdown -= due - 1;
    }
  }
}

}  // namespace

bool C_Kernel::ScannedElsewhere() const {
  if (state_->ScanningLock) return false;
  // A Temp that cannot be opened has never been scanned from (a scanner makes it first).
  const auto lock = platform::Lock::OnFolder(TempFolderOf(*this), 0);
  return !lock && lock.error().code == platform::ErrorCode::Busy;
}

void C_Kernel::StartScanning() {
  // One scanner per application directory: a second one would print every file twice and
  // remove the other's work files.
  if (EnsureTempFolder()) {
    auto lock = platform::Lock::OnFolder(TempFolderOf(*this), 0);
    if (!lock) {
      Report(u"ERROR Print channel scanning not started: " +
             platform::Utf8ToUtf16(lock.error().code == platform::ErrorCode::Busy
                                       ? "another instance (the service or a desktop instance) "
                                         "already scans the channels of " +
                                             state_->AppDirectory
                                       : lock.error().text));
      return;
    }
    state_->ScanningLock = std::move(*lock);
  }
  state_->StopRequested = false;
  // Each start reports every stuck file afresh.
  state_->FileErrors = FileErrorMemory();
  state_->ScanningActive = true;
  state_->PrintedCount = 0;
  state_->ShownServiceStatus.clear();
  try {
    platform::SetBelowNormalPriority();
    if (InService(*this)) ReadSettings(false);
    if (!WorkFoldersArePrivate(*this)) {
      state_->ScanningActive = false;
      return;
    }
    RemoveTempLeftovers(*this);
    TakeUpHeldCopies(*this);
    LoadPrintedFileMemory();
    state_->FolderChanges = std::make_unique<platform::FolderChanges>();
    LoadWatermark();
    InitPdfModule();
    Report(std::u16string(kScanningStarted));
    ScanUntilStopped(*this);
  } catch (...) {
    // A failure that escapes the loop leaves no scanning state and no PDF engine behind; the
    // caller reports it.
    state_->ScanningActive = false;
    state_->StopRequested = false;
    state_->ScanningLock.reset();
    ShutdownPdfModule();
    throw;
  }
  StopScanning();
}

bool C_Kernel::StopSeen() {
  if (state_->Service && state_->Service->TakeStopRequest()) state_->StopRequested = true;
  return state_->StopRequested;
}

void C_Kernel::StopScanning() {
  state_->StopRequested = true;
  if (InService(*this)) {
    state_->Service->ReportStopPending();
    Report(u"Stop message sent to service ...", 1);
  }
  state_->ScanningActive = false;
  state_->StopRequested = false;
  state_->FolderChanges.reset();
  state_->ScanningLock.reset();
  ShutdownPdfModule();
  RemoveTempLeftovers(*this);
  Report(std::u16string(kScanningStopped));
}

void C_Kernel::RequestStop() {
  state_->StopRequested = true;
}

void C_Kernel::ScanChannelForTest(int32_t index, const std::function<void()>& stateChanged) {
  state_->StopRequested = false;
  state_->ScanningActive = true;
  if (stateChanged) stateChanged();
  {
    // The state is cleared again whichever way the pass ends.
    platform::ScopeExit clear([this] { state_->ScanningActive = false; });
    ScanChannelFolder(index, true);
  }
  if (stateChanged) stateChanged();
}

int32_t C_Kernel::MeasureCpuLoad() {
  platform::SystemTimes now;
  int32_t load = 0;
  if (state_->SystemTimesSource.Read(now)) {
    load = CpuLoadPercent(now.idle - state_->PreviousSystemTimes.idle,
                          now.kernel - state_->PreviousSystemTimes.kernel,
                          now.user - state_->PreviousSystemTimes.user);
    state_->PreviousSystemTimes = now;
  }
  state_->LastCpuLoad = load;
  return load;
}
