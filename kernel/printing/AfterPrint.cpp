#include "printing/AfterPrint.h"

#include <cstdio>

#include "KernelState.h"
#include "kernel/Kernel.h"
#include "platform/FileName.h"
#include "platform/Files.h"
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

enum class RetryEnd { Done, GaveUp, Stopped, Changed };

// What an attempt that is not made answers: the input file is no longer the one printed.
constexpr int kFileChanged = -1;

// Runs an attempt (returning 0, kFileChanged or the system's error number, kept in *error) as the
// policy says. The retries wait for a program that holds the file to let it go: an error that
// cannot go away ends them at once, a stop too; else the retry message is sent and the pause
// taken.
template <typename Attempt>
RetryEnd Retry(C_Kernel& kernel, RetryPolicy policy, const std::u16string& message, int* error,
               Attempt attempt) {
  for (int i = 0; i < policy.attempts; ++i) {
    *error = attempt();
    if (*error == 0) return RetryEnd::Done;
    if (*error == kFileChanged) return RetryEnd::Changed;
    if (platform::SystemError(*error).Permanent()) return RetryEnd::GaveUp;
    if (kernel.StopSeen()) return RetryEnd::Stopped;
    if (!message.empty()) kernel.Report(message);
    kernel.PumpedSleep(policy.pauseMs);
  }
  return RetryEnd::GaveUp;
}

AfterPrintOutcome OutcomeOf(RetryEnd end, int error) {
  AfterPrintOutcome outcome;
  outcome.done = end == RetryEnd::Done;
  outcome.changed = end == RetryEnd::Changed;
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

int Removed(const platform::FolderHandle& folder, const std::string& name) {
  const platform::Result<void> removed = folder.Remove(name);
  return removed ? 0 : removed.error().systemCode;
}

// Whether the input file is still the one taken for printing, asked right before every attempt
// to remove it: one replaced or rewritten since was never printed and must stay. A file that is
// gone is left to the attempt, which tells it.
bool StillTaken(C_Kernel& kernel, const JobFolders& folders, const std::string& name,
                const std::optional<platform::FileIdentity>& taken) {
  if (const auto& hook = StateOf(kernel).JobStepHook) hook(JobStep::Removing);
  if (!taken) return true;
  const std::optional<platform::FileIdentity> now = folders.input->IdentityOf(name);
  return !now || *now == *taken;
}

}  // namespace

std::u16string StampedArchiveName(const platform::LocalDateTime& t, const std::u16string& name) {
  char stamp[32];
  const int length = std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d ",
                                   t.year % 10000, t.month % 100, t.day % 100, t.hour % 100,
                                   t.minute % 100, t.second % 100, t.millisecond % 1000);
  // A name that leaves no room for the stamp is shortened, its extension kept.
  const std::string within = platform::NameWithin(platform::Path::FromUtf16(name).Native(),
                                                  platform::kNameMaxBytes - length);
  return platform::Utf8ToUtf16(stamp) + platform::Path(within).Utf16();
}

AfterPrintOutcome ArchiveInputFile(C_Kernel& kernel, const JobFolders& folders,
                                   const platform::Path& inputPath, const std::u16string& fileName,
                                   const platform::Path& tempPath,
                                   const std::optional<platform::FileIdentity>& taken) {
  // The channel record holds the folder, the log shows the destination: both UTF-16.
  const std::u16string folder = kernel.CurrentChannel().ArchiveFolder.Get();
  std::u16string shown = folder + u"/" + fileName;
  if (IsTemporaryFile(platform::Path::FromUtf16(shown), tempPath)) {
    return {false, false,
            u"the archive destination is the temporary print file " + tempPath.Utf16()};
  }
  if (!folders.archive) return {false, false, folders.archiveProblem};
  const std::string name = NameOf(inputPath);
  std::string destination = NameOf(platform::Path::FromUtf16(shown));
  // Any entry takes the name, a link too (dangling or not): it is never written through.
  if (folders.archive->Holds(destination)) {
    const std::u16string stamped = StampedArchiveName(platform::Now(), fileName);
    shown = folder + u"/" + stamped;
    destination = platform::Path::FromUtf16(stamped).Native();
  }
  int error = 0;
  const RetryEnd end =
      Retry(kernel, kMoveRetries, u"Retrying to move printed file to " + shown, &error, [&] {
        if (!StillTaken(kernel, folders, name, taken)) return kFileChanged;
        const platform::Result<void> moved =
            folders.input->MoveInto(name, *folders.archive, destination);
        return moved ? 0 : moved.error().systemCode;
      });
  return OutcomeOf(end, error);
}

AfterPrintOutcome DeleteInputFile(C_Kernel& kernel, const JobFolders& folders,
                                  const platform::Path& inputPath,
                                  const std::optional<platform::FileIdentity>& taken) {
  const std::string name = NameOf(inputPath);
  int error = 0;
  const RetryEnd end = Retry(kernel, kDeleteRetries, u"Retrying to delete file ...", &error, [&] {
    return StillTaken(kernel, folders, name, taken) ? Removed(*folders.input, name) : kFileChanged;
  });
  return OutcomeOf(end, error);
}

JobOutcome FinishPrintedJob(C_Kernel& kernel, const JobFolders& folders,
                            const platform::Path& inputPath, const std::u16string& fileName,
                            const platform::Path& tempPath,
                            const std::optional<platform::FileIdentity>& taken) {
  const bool move = kernel.CurrentChannel().MoveAfterPrint;
  const AfterPrintOutcome outcome =
      move ? ArchiveInputFile(kernel, folders, inputPath, fileName, tempPath, taken)
           : DeleteInputFile(kernel, folders, inputPath, taken);
  if (outcome.done) return JobOutcome::Done();
  if (outcome.changed) {
    // What was sent was printed; what lies there now is a new file for the next pass.
    kernel.Report(u"File " + fileName + u" was changed or replaced after it was taken for " +
                  u"printing: it stays in the folder and is printed again as a new file");
    return JobOutcome::Done();
  }
  if (taken) kernel.RememberPrintedFile(inputPath, *taken);
  return JobOutcome::FileFailure(u"ERROR File " + fileName + u" was printed but couldn't be " +
                                 (move ? u"moved" : u"deleted") + u": " + outcome.cause);
}

void DeleteTemporaryFile(C_Kernel& kernel, const platform::Path& tempPath, int pauseMs) {
  int error = 0;
  Retry(kernel, {kDeleteRetries.attempts, pauseMs}, u"Retrying to delete file ...", &error,
        [&] { return Removed(tempPath.Native()); });
}

void DeleteFailedTestFile(C_Kernel& kernel, const JobFolders& folders,
                          const platform::Path& inputPath) {
  int error = 0;
  Retry(kernel, kDeleteRetries, std::u16string(), &error,
        [&] { return Removed(*folders.input, NameOf(inputPath)); });
}
