#pragma once
// A kernel in the service role whose scanning loop runs on a thread of its own, on a temporary
// application directory: the channels are written into the channel file and read back by the
// loop's start, as the service does; the test stops it through the service wrapper's stop event.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "app/ServiceWiring.h"
#include "kernel/Kernel.h"
#include "kernel/SettingsValues.h"
#include "service/NTService.h"

// Collects the kernel's messages from the loop's thread.
class SharedMessages {
 public:
  void Attach(C_Kernel& kernel);
  std::vector<std::string> Texts() const;
  // The texts after the first one equal to `text`.
  std::vector<std::string> After(const std::string& text) const;
  int Count(const std::string& text) const;
  int CountStartingWith(const std::string& prefix) const;
  // When each message equal to `text` arrived, in order.
  std::vector<std::chrono::steady_clock::time_point> TimesOf(const std::string& text) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

struct ChannelSetup {
  std::string inputFolder{};
  std::string printer{};
  bool active = true;
  bool archive = false;
  std::string archiveFolder{};
  std::string startSequence{};
  std::string stopSequence{};
  int copies = 1;
  int dpi = 0;  // the printer's, with an A4 page; 0 leaves the page unknown
};

class RunningKernel {
 public:
  RunningKernel();
  ~RunningKernel();

  const TempDir& AppDir() const { return app_; }
  // Channels are added before Start; the loop owns the kernel while it runs.
  void AddChannel(const ChannelSetup& setup);
  // The settings Start writes; change them before.
  SettingsValues& Settings() { return settings_; }
  // Writes the settings and channel files (for another process to scan with).
  void WriteFiles();
  // Writes the settings and channel files, then runs the loop until Stop.
  void Start();
  void Stop();
  C_Kernel& Kernel() { return *kernel_; }
  SharedMessages& Messages() { return messages_; }

 private:
  TempDir app_;
  std::unique_ptr<C_KNTService> service_;
  std::unique_ptr<ServiceForKernel> serviceForKernel_;
  std::unique_ptr<C_Kernel> kernel_;
  SharedMessages messages_;
  SettingsValues settings_;
  std::thread loop_;
};

// Polls a condition every 50 ms until it holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Another process that holds a file open for writing until it is closed.
class OpenFileHolder {
 public:
  explicit OpenFileHolder(const std::filesystem::path& file);
  ~OpenFileHolder();
  void Close();

 private:
  int pid_ = -1;
};
