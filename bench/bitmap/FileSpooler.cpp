/*
 * A spooler for benchmarks. It offers one printer, "file", whatever name is asked for, and that
 * printer writes each document's bytes into one output path. Settings and metrics calls return an
 * error, and every job is reported as completed.
 */
#include "FileSpooler.h"

#include <fstream>

namespace {

class FileDocument : public platform::Document {
 public:
  // ofstream opens with out added to binary, which truncates, so each new document overwrites the
  // file.
  explicit FileDocument(const std::string& path) : out_(path, std::ios::binary) {}
  platform::Result<void> Write(const void* data, std::size_t size) override {
    out_.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // The check covers a file that failed to open as well as a failed write, since both leave the
    // stream in a failed state.
    if (!out_)
      return platform::Error{platform::ErrorCode::Other, 0, "the output file took no data"};
    return {};
  }
  // End always reports success; only Write reports trouble.
  platform::Result<void> End() override {
    out_.close();
    return {};
  }
  void Abort() override { out_.close(); }
  // Every document claims job id 1.
  int JobId() const override { return 1; }
  platform::JobIdentity Identity() const override { return {}; }

 private:
  std::ofstream out_;
};

platform::Error NotHere() {
  return platform::Error{platform::ErrorCode::Other, 0, "a file printer has no settings"};
}

class FilePrinter : public platform::Printer {
 public:
  explicit FilePrinter(std::string path) : path_(std::move(path)) {}
  const std::string& Name() const override { return name_; }
  platform::Result<std::vector<uint8_t>> ReadSettings(platform::SettingsForm) override {
    return NotHere();
  }
  platform::Result<void> WriteSettings(const std::vector<uint8_t>&,
                                       platform::SettingsForm) override {
    return NotHere();
  }
  platform::Result<platform::DeviceMetrics> Metrics() override { return NotHere(); }
  // The document name and format are ignored; the bytes go unchanged into the file.
  platform::Result<std::unique_ptr<platform::Document>> StartDocument(
      const std::string&, platform::DocumentFormat) override {
    return std::unique_ptr<platform::Document>(std::make_unique<FileDocument>(path_));
  }

 private:
  std::string path_;
  std::string name_ = "file";
};

class FileSpooler : public platform::Spooler {
 public:
  explicit FileSpooler(std::string path) : path_(std::move(path)) {}
  // Any printer name and access mode opens the same file printer.
  platform::Result<std::unique_ptr<platform::Printer>> OpenPrinter(
      const std::string&, platform::PrinterAccess) override {
    return std::unique_ptr<platform::Printer>(std::make_unique<FilePrinter>(path_));
  }
  platform::Result<std::vector<std::string>> PrinterNames() override {
    return std::vector<std::string>{"file"};
  }
  platform::Result<std::string> DefaultPrinter() override { return std::string("file"); }
  platform::Result<void> SetDefaultPrinter(const std::string&) override { return NotHere(); }
  // A file is written at once: every job is complete.
  platform::Result<std::vector<platform::JobStatus>> JobStates(
      const std::vector<platform::SubmittedJob>& jobs) override {
    std::vector<platform::JobStatus> states;
    for (const auto& job : jobs)
      states.push_back({job.id, platform::JobProgress::Completed, {}, {}});
    return states;
  }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<platform::Spooler> MakeFileSpooler(const std::string& outputPath) {
  return std::make_unique<FileSpooler>(outputPath);
}
