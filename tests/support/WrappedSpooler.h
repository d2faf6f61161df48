#pragma once
// The real spooler with every call passed on: a test derives from it and overrides only the call
// it watches or into which it injects a fault the real spooler cannot produce on demand.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Spooler.h"

namespace testspooler {

class WrappedSpooler : public platform::Spooler {
 public:
  explicit WrappedSpooler(std::unique_ptr<platform::Spooler> real) : real_(std::move(real)) {}
  std::unique_ptr<platform::Printer> OpenPrinter(const std::string& name,
                                                 platform::PrinterAccess access,
                                                 platform::SpoolerError* error) override {
    return real_->OpenPrinter(name, access, error);
  }
  std::optional<std::vector<std::string>> PrinterNames(platform::SpoolerError* error) override {
    return real_->PrinterNames(error);
  }
  std::string DefaultPrinter(platform::SpoolerError* error) override {
    return real_->DefaultPrinter(error);
  }
  bool SetDefaultPrinter(const std::string& name, platform::SpoolerError* error) override {
    return real_->SetDefaultPrinter(name, error);
  }
  std::unique_ptr<platform::LookupSharing> ShareLookups() override { return real_->ShareLookups(); }
  std::optional<std::vector<platform::JobStatus>> JobStates(
      const std::vector<platform::SubmittedJob>& jobs, platform::SpoolerError* error) override {
    return real_->JobStates(jobs, error);
  }

 private:
  std::unique_ptr<platform::Spooler> real_;
};

}  // namespace testspooler
