/*
 * Runs a kernel's scanning loop on its own thread for tests, logging each message with its arrival
 * time under one mutex so the test thread can read while the loop writes. The constructor builds
 * the service wrapper, kernel and adapter, then attaches the collector. Start writes the settings
 * and channel files, empties the kernel's channels and launches the loop, which reads them back.
 * Stop signals the service's stop event and joins. WaitUntil polls conditions, and OpenFileHolder
 * keeps a file open in a child shell.
 */
#include "ScanningLoopFixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "Fixtures.h"
#include "KernelState.h"
#include "kernel/SettingsValues.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

void SharedMessages::Attach(C_Kernel& kernel) {
  kernel.SetLogCallback([this](const std::u16string& text, int32_t) {
    // Both vectors grow under one lock, so index i of texts_ matches index i of times_, which
    // TimesOf relies on.
    std::lock_guard lock(mutex_);
    texts_.push_back(platform::Utf16ToUtf8(text));
    times_.push_back(std::chrono::steady_clock::now());
  });
}

std::vector<std::chrono::steady_clock::time_point> SharedMessages::TimesOf(
    const std::string& text) const {
  std::lock_guard lock(mutex_);
  std::vector<std::chrono::steady_clock::time_point> times;
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    if (texts_[i] == text) times.push_back(times_[i]);
  }
  return times;
}

std::vector<std::string> SharedMessages::Texts() const {
  std::lock_guard lock(mutex_);
  return texts_;
}

std::vector<std::string> SharedMessages::After(const std::string& text) const {
  std::lock_guard lock(mutex_);
  auto it = std::find(texts_.begin(), texts_.end(), text);
  // Only the first match counts; if the text never arrived, the result is empty.
  return it == texts_.end() ? std::vector<std::string>()
                            : std::vector<std::string>(it + 1, texts_.end());
}

int SharedMessages::Count(const std::string& text) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count(texts_.begin(), texts_.end(), text));
}

int SharedMessages::CountStartingWith(const std::string& prefix) const {
  std::lock_guard lock(mutex_);
  // rfind with position 0 only matches at the start, making this a starts-with test.
  return static_cast<int>(std::count_if(
      texts_.begin(), texts_.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; }));
}

RunningKernel::RunningKernel() {
  service_ = std::make_unique<C_KNTService>("Spoolwatcher", nullptr, nullptr, false);
  kernel_ = std::make_unique<C_Kernel>(app_.AppDirectory());
  serviceForKernel_ = std::make_unique<ServiceForKernel>(*service_);
  kernel_->AttachService(serviceForKernel_.get());
  messages_.Attach(*kernel_);
  // The machine's load never decides a test: a pass is only skipped at this load or more.
  settings_.MaxCPUload = 101;
}

RunningKernel::~RunningKernel() {
  Stop();
}

void RunningKernel::AddChannel(const ChannelSetup& setup) {
  std::vector<PrintChannel> channels;
  // The whole current list is copied because ReplaceChannels takes the full set, with the new
  // channel last.
  for (int32_t i = 0; i < kernel_->ChannelCount(); ++i) channels.push_back(kernel_->Channel(i));
  PrintChannel& c = channels.emplace_back(PrintChannel::Zero());
  c = ScannedChannel(setup.inputFolder, setup.printer);
  c.ArchiveFolder.Set(platform::Utf8ToUtf16(setup.archiveFolder));
  c.StartSequence.Set(setup.startSequence);
  c.StopSequence.Set(setup.stopSequence);
  c.Copies.Set(setup.copies);
  // For example, dpi 300 gives 300 by 300 on a 210 by 297 mm page; dpi 0 keeps what ScannedChannel
  // set.
  if (setup.dpi > 0) {
    c.PrinterDpiX.Set(setup.dpi);
    c.PrinterDpiY.Set(setup.dpi);
    c.PageWidthMm.Set(210);
    c.PageHeightMm.Set(297);
  }
  c.Active = setup.active ? 1 : 0;
  c.MoveAfterPrint = setup.archive ? 1 : 0;
  c.DeleteAfterPrint = setup.archive ? 0 : 1;
  kernel_->ReplaceChannels(channels);
}

void RunningKernel::WriteFiles() {
  kernel_->SaveSettingsFiles(settings_, false);
}

void RunningKernel::Start() {
  WriteFiles();
  // As started by the service manager: the loop reads both files before its first pass.
  service_->ServiceRunning = true;
  // Cleared only after the files are written, so the loop's channels come from the file alone.
  kernel_->ReplaceChannels({});
  loop_ = std::thread([this] { kernel_->StartScanning(); });
}

void RunningKernel::Stop() {
  // Not joinable before Start or after a Stop, so the destructor after an explicit Stop does
  // nothing and Start can run again.
  if (!loop_.joinable()) return;
  service_->StopEvent.Signal();
  loop_.join();
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // One last check, so a condition that becomes true at the deadline still counts.
  return condition();
}

OpenFileHolder::OpenFileHolder(const fs::path& file) {
  std::error_code ec;
  auto before = fs::exists(file, ec) ? fs::file_size(file, ec) : 0;
  pid_ = fork();
  if (pid_ == 0) {
    // $0 is the file; it is opened for appending on descriptor 3, written, and kept open by sleep
    // for up to 120 s.
    execl("/bin/sh", "sh", "-c", "exec 3>>\"$0\"; printf open >&3; exec sleep 120", file.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if execl fails.
    _exit(127);
  }
  // Wait until the other process has opened the file and written to it.
  WaitUntil([&] { return fs::exists(file, ec) && fs::file_size(file, ec) > before; });
}

OpenFileHolder::~OpenFileHolder() {
  Close();
}

void OpenFileHolder::Close() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Reaps the child; pid_ becomes -1 so a second Close does nothing.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}
