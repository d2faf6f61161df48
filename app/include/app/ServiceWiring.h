#pragma once
// The wiring between the kernel and the service wrapper, which know nothing of each other: the
// wrapper as the kernel needs it (ServiceLink), and the log as the wrapper needs it (LogWriter).
#include <chrono>
#include <string_view>

#include "kernel/Log.h"
#include "kernel/ServiceLink.h"
#include "service/LogWriter.h"
#include "service/NTService.h"

class ServiceForKernel final : public ServiceLink {
 public:
  explicit ServiceForKernel(C_KNTService& service) : service_(service) {}

  C_KNTService& Wrapper() const { return service_; }

  bool ServiceRunning() const override { return service_.ServiceRunning; }
  bool DispatcherStarted() const override { return service_.DispatcherStarted; }
  bool TakeStopRequest() override { return service_.StopEvent.TryTake(); }
  bool WaitForStopRequest(std::chrono::milliseconds timeout) override {
    return service_.StopEvent.Wait(timeout);
  }
  void TakePauseAndContinue() override {
    service_.PauseEvent.TryTake();
    service_.ContinueEvent.TryTake();
  }
  void SignalStop() override { service_.StopEvent.Signal(); }
  void ReportStopPending() override {
    service_.CheckPoint = 1;
    service_.ReportStatus(C_KNTService::kStopPending, 1, 25000, C_KNTService::kAcceptStop, 0);
  }
  bool TakeReloadRequest() override { return service_.ReloadRequested.exchange(false); }
  void ShowStatus(const std::string& text) override { service_.ShowStatus(text); }

 private:
  C_KNTService& service_;
};

class LogForService final : public LogWriter {
 public:
  explicit LogForService(C_KLog& log) : log_(log) {}
  void WriteLine(std::string_view text) override { log_.WriteLine(text); }

 private:
  C_KLog& log_;
};
