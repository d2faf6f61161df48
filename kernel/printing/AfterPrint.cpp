#include "printing/AfterPrint.h"

#include <cstdio>

#include "kernel/Kernel.h"
#include "platform/FileTransfer.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

constexpr int kMoveAttempts = 10;
constexpr int kMovePauseMs = 2000;
constexpr int kDeleteAttempts = 100;
constexpr int kDeletePauseMs = 1000;

// Runs an attempt up to `attempts` times; after a failure either a stop request ends the retries
// (counted as success) or the retry message is sent and the pause taken.
template <typename Attempt>
bool Retry(C_Kernel& kernel, int attempts, int pauseMs, const std::u16string& message,
           Attempt attempt) {
  for (int i = 0; i < attempts; ++i) {
    if (attempt()) return true;
    if (kernel.StopRequested) return true;
    if (!message.empty()) kernel.Report(message);
    kernel.PumpedSleep(pauseMs);
  }
  return false;
}

}  // namespace

std::u16string StampedArchiveName(const platform::LocalDateTime& t, const std::u16string& name) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d ", t.year % 10000, t.month % 100,
                t.day % 100, t.hour % 100, t.minute % 100, t.second % 100, t.millisecond % 1000);
  return platform::Utf8ToUtf16(stamp) + name;
}

bool ArchiveInputFile(C_Kernel& kernel, const std::u16string& inputPath,
                      const std::u16string& fileName, const std::string& tempPath) {
  const std::u16string folder = kernel.CurrentChannel.ArchiveFolder.Get();
  std::u16string destination = folder + u"/" + fileName;
  if (destination == platform::CodePageToUtf16(tempPath)) return false;
  if (platform::FileExists(platform::Utf16ToUtf8(destination))) {
    destination = folder + u"/" + StampedArchiveName(platform::Now(), fileName);
  }
  const std::string from = platform::Utf16ToUtf8(inputPath);
  const std::string to = platform::Utf16ToUtf8(destination);
  return Retry(kernel, kMoveAttempts, kMovePauseMs,
               u"Retrying to move printed file to " + destination,
               [&] { return platform::MoveFileReplacing(from, to); });
}

bool DeleteInputFile(C_Kernel& kernel, const std::u16string& inputPath) {
  const std::string path = platform::Utf16ToUtf8(inputPath);
  return Retry(kernel, kDeleteAttempts, kDeletePauseMs, u"Retrying to delete file ...",
               [&] { return platform::RemoveFile(path); });
}

void DeleteTemporaryFile(C_Kernel& kernel, const std::string& tempPath, int pauseMs) {
  const std::string path = platform::CodePageToUtf8(tempPath);
  Retry(kernel, kDeleteAttempts, pauseMs, u"Retrying to delete file ...",
        [&] { return platform::RemoveFile(path); });
}

void DeleteFailedTestFile(C_Kernel& kernel, const std::u16string& inputPath) {
  const std::string path = platform::Utf16ToUtf8(inputPath);
  Retry(kernel, kDeleteAttempts, kDeletePauseMs, std::u16string(),
        [&] { return platform::RemoveFile(path); });
}
