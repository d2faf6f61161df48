#pragma once
// What the kernel needs of the service wrapper while scanning runs as, or for, the service
// manager. The entry wires the wrapper in; a kernel without one runs as a desktop program.
#include <chrono>
#include <string>

class ServiceLink {
 public:
  virtual ~ServiceLink() = default;
  // The service manager called the service's main routine: the process is the running service.
  virtual bool ServiceRunning() const = 0;
  // The process handed its main thread to the service manager's dispatcher.
  virtual bool DispatcherStarted() const = 0;
  // Takes the service manager's stop request when it has arrived.
  virtual bool TakeStopRequest() = 0;
  // Waits up to `timeout` for the stop request; true (the request taken) when it came.
  virtual bool WaitForStopRequest(std::chrono::milliseconds timeout) = 0;
  // Takes pause and continue requests; scanning goes on regardless.
  virtual void TakePauseAndContinue() = 0;
  // Raises the stop request from another thread (the foreground role's stop signal).
  virtual void SignalStop() = 0;
  // Tells the service manager that the service is stopping.
  virtual void ReportStopPending() = 0;
  // Takes the service manager's reload request when it has arrived.
  virtual bool TakeReloadRequest() = 0;
  // The one-line status the service manager shows for the service.
  virtual void ShowStatus(const std::string& text) = 0;
};
