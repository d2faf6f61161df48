#pragma once
// Small helpers shared by the tests: reading and writing whole files, collecting messages.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PdfFromObjects.h"
#include "kernel/Kernel.h"
#include "kernel/SetupErrors.h"

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// A channel as the tests scan it: folder and printer (UTF-8), one copy, scanned every second
// all day, the file deleted after printing, active; every other field zero.
PrintChannel ScannedChannel(const std::string& folder, const std::string& printer);

// Runs fn in a child process whose files may not grow beyond limit bytes, as on a full disk (a
// write beyond it is taken in part, the next one refused); returns fn's result.
bool RunWithFileSizeLimit(uint64_t limit, const std::function<bool()>& fn);

// Bytes of a UTF-16LE text.
std::string Utf16Le(std::u16string_view text);

// UTF-16LE bytes decoded strictly (glibc's iconv, which refuses a lone surrogate) into UTF-8;
// nothing when the bytes are no valid UTF-16.
std::optional<std::string> StrictUtf16LeToUtf8(const std::string& bytes);

// Records every message a kernel sends through its LogCallback.
struct MessageRecorder {
  struct Entry {
    std::u16string text;
    int32_t replaceLast;
  };
  std::vector<Entry> entries;
  void Attach(C_Kernel& kernel);
  // The texts as UTF-8, in order.
  std::vector<std::string> Texts() const;
  // The texts up to the system check's block (a line " " followed by a line of 60 "="), which
  // ends every full read of the settings.
  std::vector<std::string> TextsBeforeSystemCheck() const;
};

// Setup error codes as the numbers users see them.
std::vector<int32_t> Numbers(const std::vector<SetupError>& codes);
