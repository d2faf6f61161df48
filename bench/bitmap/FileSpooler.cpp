#include "FileSpooler.h"

#include <fstream>

namespace {

class FileDocument : public platform::Document {
 public:
  explicit FileDocument(const std::string& path) : out_(path, std::ios::binary) {}
  bool Write(const void* data, std::size_t size) override {
    out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out_);
  }
  bool End() override {
    out_.close();
    return true;
  }
  void Abort() override { out_.close(); }
  int JobId() const override { return 1; }
  const platform::SpoolerError& Error() const override { return error_; }

 private:
  std::ofstream out_;
  platform::SpoolerError error_;
};

class FilePrinter : public platform::Printer {
 public:
  explicit FilePrinter(std::string path) : path_(std::move(path)) {}
  const std::string& Name() const override { return name_; }
  std::optional<std::vector<uint8_t>> ReadSettings(platform::SettingsForm,
                                                   platform::SpoolerError*) override {
    return std::nullopt;
  }
  bool WriteSettings(const std::vector<uint8_t>&, platform::SettingsForm,
                     platform::SpoolerError*) override {
    return false;
  }
  std::optional<platform::DeviceMetrics> Metrics(platform::SpoolerError*) override {
    return std::nullopt;
  }
  std::unique_ptr<platform::Document> StartDocument(const std::string&, platform::DocumentFormat,
                                                    platform::SpoolerError*) override {
    return std::make_unique<FileDocument>(path_);
  }

 private:
  std::string path_;
  std::string name_ = "file";
};

class FileSpooler : public platform::Spooler {
 public:
  explicit FileSpooler(std::string path) : path_(std::move(path)) {}
  std::unique_ptr<platform::Printer> OpenPrinter(const std::string&, platform::PrinterAccess,
                                                 platform::SpoolerError*) override {
    return std::make_unique<FilePrinter>(path_);
  }
  std::optional<std::vector<std::string>> PrinterNames(platform::SpoolerError*) override {
    return std::vector<std::string>{"file"};
  }
  std::string DefaultPrinter(platform::SpoolerError*) override { return "file"; }
  bool SetDefaultPrinter(const std::string&, platform::SpoolerError*) override { return false; }
  // A file is written at once: every job is complete.
  std::optional<std::vector<platform::JobStatus>> JobStates(
      const std::vector<platform::SubmittedJob>& jobs, platform::SpoolerError*) override {
    std::vector<platform::JobStatus> states;
    for (const auto& job : jobs) states.push_back({job.id, platform::JobProgress::Completed, {}});
    return states;
  }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<platform::Spooler> MakeFileSpooler(const std::string& outputPath) {
  return std::make_unique<FileSpooler>(outputPath);
}
