#pragma once
// What happens to an input file after its job: archived or deleted, with retries, and the
// deletion of the temporary copy.
#include <optional>
#include <string>

#include "kernel/JobOutcome.h"

#include "platform/Clock.h"
#include "platform/FolderRights.h"
#include "platform/Path.h"
#include "printing/JobFolders.h"

class C_Kernel;

// The archive name for a taken name: 17 digits of local date and time down to the millisecond,
// one space, then the file name, shortened where the whole would be longer than a file system
// takes.
std::u16string StampedArchiveName(const platform::LocalDateTime& now, const std::u16string& name);

// How moving or deleting the printed input file ended.
struct AfterPrintOutcome {
  bool done = false;     // the file has left the input folder
  bool changed = false;  // it stays: it is no longer the file taken for printing
  std::u16string cause;  // why not, for the job's error line
};

// Moves the printed input file into the channel's archive folder. `taken` is the file as it was
// taken for printing: a file changed or replaced since stays (changed).
// Both go through the job's open folders (`folders`), never the folders' paths.
AfterPrintOutcome ArchiveInputFile(C_Kernel& kernel, const JobFolders& folders,
                                   const platform::Path& inputPath, const std::u16string& fileName,
                                   const platform::Path& tempPath,
                                   const std::optional<platform::FileIdentity>& taken);

// Deletes the printed input file, unless it was changed or replaced since it was taken.
AfterPrintOutcome DeleteInputFile(C_Kernel& kernel, const JobFolders& folders,
                                  const platform::Path& inputPath,
                                  const std::optional<platform::FileIdentity>& taken);

// The after-print step of a job whose every copy went out: the input file archived or deleted.
// When the input file stays, the file's failure with the "was printed but couldn't be …" line is
// returned, and the file as it was taken (`taken`) is remembered so that it is not printed again
// while it stays unchanged. A file changed or replaced since it was taken stays without a
// failure, with one line that says so, and is not remembered: it is printed as a new file.
JobOutcome FinishPrintedJob(C_Kernel& kernel, const JobFolders& folders,
                            const platform::Path& inputPath, const std::u16string& fileName,
                            const platform::Path& tempPath,
                            const std::optional<platform::FileIdentity>& taken);

// Deletes the temporary copy of a printed file; giving up is only shown by the retry messages.
// pauseMs is the wait between attempts.
void DeleteTemporaryFile(C_Kernel& kernel, const platform::Path& tempPath, int pauseMs = 1000);

// Deletes the input file of a failed test run, silently, until a stop request.
void DeleteFailedTestFile(C_Kernel& kernel, const JobFolders& folders,
                          const platform::Path& inputPath);
