#pragma once
// A kernel in the service role for the benchmarks: channels added in memory, the settings and
// channel files written, and the scanning loop run on a thread of its own as the service manager
// would run it.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/ServiceWiring.h"
#include "kernel/Kernel.h"
#include "kernel/SettingsValues.h"
#include "service/NTService.h"

class BenchService {
 public:
  explicit BenchService(const std::filesystem::path& app);
  // A channel scanned at every pass, printing on `printer`, deleting what it printed.
  PrintChannel& AddChannel(const std::filesystem::path& folder, const std::string& printer);
  // Writes both files (MaxCPUload above any load) and starts the loop; returns when it runs.
  void Start(SettingsValues values = {});
  void Stop();
  // True once an "ERROR" line was logged (it is also written to standard error).
  bool Failed() const { return failed_; }
  C_Kernel& Kernel() { return *kernel_; }

 private:
  std::unique_ptr<C_KNTService> service_;
  std::unique_ptr<ServiceForKernel> serviceForKernel_;
  std::unique_ptr<C_Kernel> kernel_;
  std::thread loop_;
  std::atomic<bool> started_{false};
  std::atomic<bool> failed_{false};
};
