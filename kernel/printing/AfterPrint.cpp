#include "printing/AfterPrint.h"

#include <cstdio>

#include "KernelState.h"
#include "kernel/Kernel.h"
#include "platform/FileTransfer.h"
#include "platform/Files.h"
#include "platform/NewFile.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "printing/AfterPrintCheck.h"

namespace {

// The one retry policy of the after-print file operations: how often, and how long apart.
struct RetryPolicy {
  int attempts;
  int pauseMs;
};
constexpr RetryPolicy kMoveRetries{10, 2000};
constexpr RetryPolicy kDeleteRetries{100, 1000};

enum class RetryEnd { Done, GaveUp, Stopped };

// Runs an attempt (returning 0 or the system's error number, kept in *error) as the policy says;
// after a failure a stop ends the retries, else the retry message is sent and the pause taken.
template <typename Attempt>
RetryEnd Retry(C_Kernel& kernel, RetryPolicy policy, const std::u16string& message, int* error,
               Attempt attempt) {
  for (int i = 0; i < policy.attempts; ++i) {
    *error = attempt();
    if (*error == 0) return RetryEnd::Done;
    if (kernel.StopSeen()) return RetryEnd::Stopped;
    if (!message.empty()) kernel.Report(message);
    kernel.PumpedSleep(policy.pauseMs);
  }
  return RetryEnd::GaveUp;
}

AfterPrintOutcome OutcomeOf(RetryEnd end, int error) {
  AfterPrintOutcome outcome;
  outcome.done = end == RetryEnd::Done;
  if (end == RetryEnd::Stopped) {
    outcome.cause = u"scanning was stopped before it succeeded (" +
                    platform::Utf8ToUtf16(platform::ErrorText(error)) + u")";
  } else if (end == RetryEnd::GaveUp) {
    outcome.cause = platform::Utf8ToUtf16(platform::ErrorText(error));
  }
  return outcome;
}

int Removed(const std::string& path) {
  const platform::Result<void> removed = platform::RemoveFile(path);
  return removed ? 0 : removed.error().systemCode;
}

}  // namespace

std::u16string StampedArchiveName(const platform::LocalDateTime& t, const std::u16string& name) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d ", t.year % 10000, t.month % 100,
                t.day % 100, t.hour % 100, t.minute % 100, t.second % 100, t.millisecond % 1000);
  return platform::Utf8ToUtf16(stamp) + name;
}

AfterPrintOutcome ArchiveInputFile(C_Kernel& kernel, const platform::Path& inputPath,
                                   const std::u16string& fileName, const platform::Path& tempPath) {
  // The channel record holds the folder, the log shows the destination: both UTF-16.
  const std::u16string folder = kernel.CurrentChannel().ArchiveFolder.Get();
  std::u16string shown = folder + u"/" + fileName;
  platform::Path destination = platform::Path::FromUtf16(shown);
  if (IsTemporaryFile(destination, tempPath)) {
    return {false, u"the archive destination is the temporary print file " + tempPath.Utf16()};
  }
  // Any entry takes the name, a link too (dangling or not): it is never written through.
  if (platform::EntryExists(destination.Native())) {
    shown = folder + u"/" + StampedArchiveName(platform::Now(), fileName);
    destination = platform::Path::FromUtf16(shown);
  }
  int error = 0;
  const RetryEnd end =
      Retry(kernel, kMoveRetries, u"Retrying to move printed file to " + shown, &error, [&] {
        const platform::Result<void> moved =
            platform::MoveFileReplacing(inputPath.Native(), destination.Native());
        return moved ? 0 : moved.error().systemCode;
      });
  return OutcomeOf(end, error);
}

AfterPrintOutcome DeleteInputFile(C_Kernel& kernel, const platform::Path& inputPath) {
  int error = 0;
  const RetryEnd end = Retry(kernel, kDeleteRetries, u"Retrying to delete file ...", &error,
                             [&] { return Removed(inputPath.Native()); });
  return OutcomeOf(end, error);
}

JobOutcome FinishPrintedJob(C_Kernel& kernel, const platform::Path& inputPath,
                            const std::u16string& fileName, const platform::Path& tempPath,
                            const std::optional<platform::FileIdentity>& taken) {
  const bool move = kernel.CurrentChannel().MoveAfterPrint;
  const AfterPrintOutcome outcome = move ? ArchiveInputFile(kernel, inputPath, fileName, tempPath)
                                         : DeleteInputFile(kernel, inputPath);
  if (outcome.done) return JobOutcome::Done();
  if (taken) kernel.RememberPrintedFile(inputPath, *taken);
  return JobOutcome::FileFailure(u"ERROR File " + fileName + u" was printed but couldn't be " +
                                 (move ? u"moved" : u"deleted") + u": " + outcome.cause);
}

void DeleteTemporaryFile(C_Kernel& kernel, const platform::Path& tempPath, int pauseMs) {
  int error = 0;
  Retry(kernel, {kDeleteRetries.attempts, pauseMs}, u"Retrying to delete file ...", &error,
        [&] { return Removed(tempPath.Native()); });
}

void DeleteFailedTestFile(C_Kernel& kernel, const platform::Path& inputPath) {
  int error = 0;
  Retry(kernel, kDeleteRetries, std::u16string(), &error,
        [&] { return Removed(inputPath.Native()); });
}
