#pragma once
// Confirmed printing: a copy of every submitted document is held in "Temp/sent" of the
// application directory until the spooler reports all its jobs completed. A job that the spooler
// stops, aborts or cancels, or no longer knows, moves its copy to "Failed" with an "ERROR" line;
// a completed one's copy is removed. Each copy has a record beside it (HeldCopyRecord.h), so that
// a restart follows the jobs again. A job is matched by what identifies it beyond its number: the
// spooler numbers its jobs from 1 again when its history is wiped.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kernel/HeldPrintFile.h"
#include "platform/Result.h"
#include "printing/HeldCopyRecord.h"

class C_Kernel;

class HeldCopies {
 public:
  // How often held jobs are followed, also in the middle of a long pass.
  static constexpr std::chrono::milliseconds kFollowInterval{2000};
  // How many jobs of held copies may wait on one printer before more are sent to it. The spooler
  // keeps a bounded number of jobs (CUPS: MaxJobs, 500 by default) and drops the oldest completed
  // ones first: with few of ours waiting, a completed job stays known long enough to be followed.
  static constexpr std::size_t kMaxWaitingJobs = 100;

  explicit HeldCopies(C_Kernel& kernel) : kernel_(kernel) {}

  // The folders, as UTF-8 paths.
  std::string SentFolder() const;
  std::string FailedFolder() const;

  // Makes "Temp/sent" unless it exists.
  platform::Result<void> EnsureSentFolder() const;

  // Whether the temporary print file `tempPath` and a record could be held now: "Temp/sent" can
  // be had, takes a record's worth of bytes and takes a file renamed from beside tempPath (the same
  // file system). Asked before a document is sent, so that nothing is printed that could not be
  // kept until its printer completes it.
  platform::Result<void> CheckCanHold(const std::string& tempPath) const;

  // Takes the job's temporary print file (UTF-8 path) as the held copy of its jobs: the record
  // is written first, then the file renamed beside it. On failure the temporary file stays where
  // it was. `identities` belong to jobIds one by one (empty ones where not known); inputFolder is
  // where the file was taken from, so that each channel's held copies can be told.
  platform::Result<void> Hold(const std::string& tempPath, const std::u16string& printer,
                              const std::u16string& fileName, const std::u16string& inputFolder,
                              const std::vector<int32_t>& jobIds,
                              const std::vector<HeldJobIdentity>& identities);

  // Reads the copies held on disk, as after a restart, replacing those known. What an earlier run
  // left unsettled is settled here, each named once: a copy whose move into "Failed" was cut
  // short, a damaged record's copy and a copy without record go to "Failed"; partial files left
  // by a cut-short copy are removed.
  void Load();
  std::size_t Count() const { return held_.size(); }

  // Asks the spooler once for the jobs of every held copy and settles the copies whose jobs have
  // ended. A spooler that cannot be asked is reported once until it answers again.
  void Follow();
  // Follow, when the last one is kFollowInterval ago or more; the copies on disk are read first
  // when none were read yet.
  void FollowWhenDue();

  // The line that says so when kMaxWaitingJobs jobs of held copies wait on the printer (followed
  // again first when due); the next files then wait in their folders. Reported once each time it
  // comes to that.
  std::optional<std::u16string> PrinterBusy(const std::u16string& printer);

  // The copies held on disk, with their records (for status queries of any process).
  static std::vector<HeldPrintFile> ReadFolder(const std::string& sentFolder);

 private:
  struct Entry {
    HeldPrintFile file;
    std::string recordPath;
    // The line of a move into "Failed" that did not succeed yet: the copy is moved, not released.
    std::u16string failureLine;
    // A job of it waits on the spooler, as last followed.
    bool waiting = true;
    bool moveFailureReported = false;
    bool removeFailureReported = false;
  };
  // Moves the copy to "Failed" and reports `line` with where it was kept; false when the copy
  // could not be moved (it stays, reported once). A copy that is gone was settled by another
  // process: true without a line.
  bool MoveToFailed(Entry& entry, const std::u16string& line);
  // Removes a completed copy and its record; false when the copy could not be removed.
  bool Release(Entry& entry);
  // Settles a record whose copy an earlier run was moving into "Failed"; true when it is done.
  bool FinishFailedMove(Entry& entry, const FailedMove& move);
  // Copies without a record go to "Failed".
  void SettleCopiesWithoutRecord();

  C_Kernel& kernel_;
  std::vector<Entry> held_;
  bool loaded_ = false;
  std::optional<std::chrono::steady_clock::time_point> lastFollow_;
  bool followFailureReported_ = false;
  std::set<std::u16string> busyPrinters_;
};
