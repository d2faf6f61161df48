#include "printing/HeldCopyRecord.h"

#include <charconv>

#include "platform/Text.h"
#include "printing/PercentEncoding.h"

namespace {

constexpr const char* kFirstLine = "Spoolwatch held copy 1";

std::optional<std::vector<int32_t>> ParseJobs(const std::string& text) {
  std::vector<int32_t> jobs;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    int32_t id = 0;
    auto [next, ec] = std::from_chars(p, end, id);
    if (ec != std::errc() || id <= 0) return std::nullopt;
    jobs.push_back(id);
    p = next;
    if (p < end && *p++ != ' ') return std::nullopt;
  }
  if (jobs.empty()) return std::nullopt;
  return jobs;
}

}  // namespace

std::string FormatHeldCopyRecord(const HeldPrintFile& held) {
  std::string jobs;
  for (int32_t id : held.jobIds) jobs += (jobs.empty() ? "" : " ") + std::to_string(id);
  return std::string(kFirstLine) +
         "\nprinter=" + PercentEncoded(platform::Utf16ToUtf8(held.printer)) + "\njobs=" + jobs +
         "\nfile=" + PercentEncoded(platform::Utf16ToUtf8(held.fileName)) + "\n";
}

std::optional<HeldPrintFile> ParseHeldCopyRecord(const std::string& text) {
  std::optional<std::string> printer;
  std::optional<std::string> file;
  std::optional<std::vector<int32_t>> jobs;
  std::size_t start = 0;
  bool first = true;
  // Every line ends with a line break: a record cut short lacks its last one.
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) return std::nullopt;
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (first) {
      if (line != kFirstLine) return std::nullopt;
      first = false;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) return std::nullopt;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "printer") {
      printer = PercentDecoded(value);
      if (!printer) return std::nullopt;
    } else if (key == "file") {
      file = PercentDecoded(value);
      if (!file) return std::nullopt;
    } else if (key == "jobs") {
      jobs = ParseJobs(value);
      if (!jobs) return std::nullopt;
    }
  }
  if (!printer || printer->empty() || !file || file->empty() || !jobs) return std::nullopt;
  HeldPrintFile held;
  held.printer = platform::Utf8ToUtf16(*printer);
  held.fileName = platform::Utf8ToUtf16(*file);
  held.jobIds = std::move(*jobs);
  return held;
}
