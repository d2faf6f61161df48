#pragma once
// Confirmed printing: a copy of every submitted document is held in "Temp/sent" of the
// application directory until the spooler reports all its jobs completed. A job that the spooler
// stops, aborts or cancels, or no longer knows, moves its copy to "Failed" with an "ERROR" line;
// a completed one's copy is removed. Each copy has a record beside it (HeldCopyRecord.h), so that
// a restart follows the jobs again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/HeldPrintFile.h"

class C_Kernel;

class HeldCopies {
 public:
  explicit HeldCopies(C_Kernel& kernel) : kernel_(kernel) {}

  // The folders, as UTF-8 paths.
  std::string SentFolder() const;
  std::string FailedFolder() const;

  // Makes "Temp/sent" unless it exists; false with the reason when it cannot be had.
  bool EnsureSentFolder(std::string* why) const;

  // Takes the job's temporary print file (UTF-8 path) as the held copy of its jobs: the record
  // is written first, then the file renamed beside it. False with the reason when it could not be
  // held; the temporary file then stays where it was.
  bool Hold(const std::string& tempPath, const std::u16string& printer,
            const std::u16string& fileName, const std::vector<int32_t>& jobIds, std::string* why);

  // Reads the copies held on disk, as after a restart, replacing those known.
  void Load();
  std::size_t Count() const { return held_.size(); }

  // Asks the spooler once for the jobs of every held copy and settles the copies whose jobs have
  // ended. A spooler that cannot be asked is reported once until it answers again.
  void Follow();

  // The copies held on disk, with their records (for status queries of any process).
  static std::vector<HeldPrintFile> ReadFolder(const std::string& sentFolder);

 private:
  struct Entry {
    HeldPrintFile file;
    std::string recordPath;
    bool moveFailureReported = false;
    bool removeFailureReported = false;
  };
  // Settles one copy whose job `jobId` failed; false when the copy could not be moved.
  bool MoveToFailed(Entry& entry, int32_t jobId, const std::string& reason);
  // Removes a completed copy and its record; false when the copy could not be removed.
  bool Release(Entry& entry);

  C_Kernel& kernel_;
  std::vector<Entry> held_;
  bool followFailureReported_ = false;
};
