#pragma once
// The real spooler with every call passed on: a test derives from it and overrides only the call
// it watches or into which it injects a fault the real spooler cannot produce on demand.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Spooler.h"

namespace testspooler {

class WrappedSpooler : public platform::Spooler {
 public:
  explicit WrappedSpooler(std::unique_ptr<platform::Spooler> real) : real_(std::move(real)) {}
  platform::Result<std::unique_ptr<platform::Printer>> OpenPrinter(
      const std::string& name, platform::PrinterAccess access) override {
    return real_->OpenPrinter(name, access);
  }
  platform::Result<std::vector<std::string>> PrinterNames() override {
    return real_->PrinterNames();
  }
  platform::Result<std::string> DefaultPrinter() override { return real_->DefaultPrinter(); }
  platform::Result<void> SetDefaultPrinter(const std::string& name) override {
    return real_->SetDefaultPrinter(name);
  }
  std::unique_ptr<platform::LookupSharing> ShareLookups() override { return real_->ShareLookups(); }
  platform::Result<std::vector<platform::JobStatus>> JobStates(
      const std::vector<platform::SubmittedJob>& jobs) override {
    return real_->JobStates(jobs);
  }

 private:
  std::unique_ptr<platform::Spooler> real_;
};

// The real printer with every call passed on, for a test to override the call it changes.
class WrappedPrinter : public platform::Printer {
 public:
  explicit WrappedPrinter(std::unique_ptr<platform::Printer> real) : real_(std::move(real)) {}
  const std::string& Name() const override { return real_->Name(); }
  platform::Result<std::vector<uint8_t>> ReadSettings(platform::SettingsForm form) override {
    return real_->ReadSettings(form);
  }
  platform::Result<void> WriteSettings(const std::vector<uint8_t>& block,
                                       platform::SettingsForm form) override {
    return real_->WriteSettings(block, form);
  }
  platform::Result<platform::DeviceMetrics> Metrics() override { return real_->Metrics(); }
  platform::Result<std::unique_ptr<platform::Document>> StartDocument(
      const std::string& title, platform::DocumentFormat format) override {
    return real_->StartDocument(title, format);
  }

 private:
  std::unique_ptr<platform::Printer> real_;
};

// The real spooler whose printers are wrapped in a Wrapper (a WrappedPrinter).
template <class Wrapper>
class SpoolerWrappingPrinters : public WrappedSpooler {
 public:
  using WrappedSpooler::WrappedSpooler;
  platform::Result<std::unique_ptr<platform::Printer>> OpenPrinter(
      const std::string& name, platform::PrinterAccess access) override {
    auto real = WrappedSpooler::OpenPrinter(name, access);
    if (!real) return real;
    return std::unique_ptr<platform::Printer>(std::make_unique<Wrapper>(std::move(*real)));
  }
};

}  // namespace testspooler
