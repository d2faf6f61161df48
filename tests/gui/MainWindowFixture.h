#pragma once
// The setup window on a kernel of its own: a temporary application directory, the real log and
// sink, the service wrapper as the entry creates it (its state found on this machine is reset to
// "not installed", and the window does not follow the machine's service manager, so a service
// installed here never decides a test).
#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "FindControl.h"
#include "TempDir.h"
#include "app/ServiceWiring.h"
#include "frame/TForm1.h"
#include "kernel/Kernel.h"
#include "kernel/Log.h"
#include "kernel/SettingsValues.h"
#include "service/NTService.h"

class MainWindowFixture {
 public:
  MainWindowFixture();
  ~MainWindowFixture();

  const TempDir& AppDir() const { return app_; }
  C_Kernel& Kernel() { return *kernel_; }
  C_KNTService& Service() { return *service_; }
  C_KLog& Log() { return *log_; }
  TForm1& Form() { return *form_; }

  // Writes the settings file and a channel file with `channels` channels on empty folders, as a
  // previous run of the window would have left them.
  void WriteFiles(const SettingsValues& values, int channels);
  // Creates the window; its start sequence runs one second later.
  TForm1& Open();
  // Pumps events until the start sequence has run through.
  bool WaitForStart();

  // The window's control of that name; a missing one fails the test (FindControl.h).
  template <typename W>
  W* Find(const char* name) {
    return ::Find<W>(form_.get(), name);
  }

  std::filesystem::path IniPath() const { return app_ / "Spoolwatcher.ini"; }

 private:
  TempDir app_;
  std::unique_ptr<C_KNTService> service_;
  std::unique_ptr<ServiceForKernel> serviceForKernel_;
  std::unique_ptr<C_Kernel> kernel_;
  std::unique_ptr<C_KLog> log_;
  std::unique_ptr<LogForService> logForService_;
  std::unique_ptr<TForm1> form_;
};

// Pumps events until the condition holds; false when it still fails after the deadline.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000);

// Calls `during` once from inside the scanning loop that the window runs (the loop pumps the
// window's events), then presses "Stop scanning"; returns when the loop has ended, false when
// scanning did not start and stop in time. `start` (when given) starts the loop; otherwise the
// start sequence is awaited. `ready` (when given) holds `during` back until it holds, or at most
// a minute: `during` then sees, and fails on, what the loop did not do.
bool WhileScanning(MainWindowFixture& f, const std::function<void()>& during,
                   const std::function<void()>& start = nullptr,
                   const std::function<bool()>& ready = nullptr);
