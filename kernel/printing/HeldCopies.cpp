#include "printing/HeldCopies.h"

#include <cerrno>
#include <memory>

#include "KernelState.h"
#include "kernel/Kernel.h"
#include "platform/Clock.h"
#include "platform/Directory.h"
#include "platform/FileTransfer.h"
#include "platform/Files.h"
#include "platform/FolderRights.h"
#include "platform/NewFile.h"
#include "platform/Path.h"
#include "platform/Spooler.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"
#include "platform/UniqueFile.h"
#include "printing/AfterPrint.h"

namespace {

constexpr const char* kRecordStem = "held";
constexpr const char* kRecordExtension = ".rec";
constexpr const char* kCopyExtension = ".copy";
// What CheckCanHold moves into "Temp/sent" and takes away again; one left by a stop goes at the
// next start.
constexpr const char* kProbeExtension = ".probe";
// A record's worth of bytes, with room to spare: a record names one file, one printer and its jobs.
constexpr std::size_t kProbeSize = 4096;
// Stamped names are unique to the millisecond; a clash within one is tried again this often.
constexpr int kStampAttempts = 5;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string WithoutExtension(const std::string& path, const char* extension) {
  return path.substr(0, path.size() - std::char_traits<char>::length(extension));
}

std::string CopyPathOf(const std::string& recordPath) {
  return WithoutExtension(recordPath, kRecordExtension) + kCopyExtension;
}

std::string RecordPathOf(const std::string& copyPath) {
  return WithoutExtension(copyPath, kCopyExtension) + kRecordExtension;
}

std::string NameOf(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// The regular files in the folder, by name.
std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  platform::Result<platform::RegularFileListing> listing =
      platform::RegularFileListing::Open(folder);
  if (!listing) return names;
  std::string name;
  while (listing->Next(name)) names.push_back(name);
  return names;
}

// The files in the folder whose names end so, by full path.
std::vector<std::string> PathsEnding(const std::string& folder, const char* extension) {
  std::vector<std::string> paths;
  for (const std::string& name : FileNames(folder))
    if (EndsWith(name, extension)) paths.push_back(folder + "/" + name);
  return paths;
}

// A record as it lies on disk, read no further than a record can be long.
platform::Result<HeldCopyRecord> ReadRecord(const std::string& path) {
  platform::Result<std::string> text = platform::ReadWholeFile(path, kMaxHeldCopyRecordSize);
  if (!text) return text.error();
  std::optional<HeldCopyRecord> record = ParseHeldCopyRecord(*text);
  if (!record) {
    platform::Error damaged;
    damaged.code = platform::ErrorCode::Damaged;
    damaged.text = "it is no complete record";
    return damaged;
  }
  return std::move(*record);
}

std::u16string Text(const std::string& utf8) {
  return platform::Utf8ToUtf16(utf8);
}

std::u16string Number(int32_t value) {
  return Text(std::to_string(value));
}

// A name that stays inside the folder it is put in.
bool PlainName(const std::u16string& name) {
  return !name.empty() && name != u"." && name != u".." && name.find(u'/') == std::u16string::npos;
}

bool Ended(platform::JobProgress progress) {
  return progress != platform::JobProgress::Waiting && progress != platform::JobProgress::Completed;
}

}  // namespace

std::string HeldCopies::SentFolder() const {
  return (StateOf(kernel_).AppFolder() / "Temp/sent").Native();
}

std::string HeldCopies::FailedFolder() const {
  return (StateOf(kernel_).AppFolder() / "Failed").Native();
}

platform::Result<void> HeldCopies::EnsureSentFolder() const {
  return platform::MakeFolderIfMissing(SentFolder(), platform::FolderAccess::OwnerOnly);
}

platform::Result<void> HeldCopies::CheckCanHold(const std::string& tempPath) const {
  if (platform::Result<void> made = EnsureSentFolder(); !made) return made;
  // Holding writes a record into "Temp/sent" and renames the temporary file into it: both are
  // tried with a record's worth of bytes made beside the temporary file.
  const std::string tempFolder = tempPath.substr(0, tempPath.rfind('/'));
  platform::Result<std::string> probe =
      platform::WriteUniqueFile(tempFolder, "printfile-probe", "", std::string(kProbeSize, '\n'));
  if (!probe) return probe.error();
  const std::string moved = SentFolder() + "/" + NameOf(*probe) + kProbeExtension;
  const platform::Result<void> renamed = platform::RenameNoReplace(*probe, moved);
  (void)platform::RemoveFile(renamed ? moved : *probe);
  if (renamed || renamed.error().systemCode != EXDEV) return renamed;
  platform::Error apart = renamed.error();
  apart.text = SentFolder() + " lies on another file system than " + tempFolder;
  return apart;
}

platform::Result<void> HeldCopies::Hold(const std::string& tempPath, const std::u16string& printer,
                                        const std::u16string& fileName,
                                        const std::u16string& inputFolder,
                                        const std::vector<int32_t>& jobIds,
                                        const std::vector<HeldJobIdentity>& identities) {
  Entry entry;
  entry.file.fileName = fileName;
  entry.file.printer = printer;
  entry.file.inputFolder = inputFolder;
  entry.file.jobIds = jobIds;
  entry.file.jobIdentities = identities;
  entry.file.jobIdentities.resize(jobIds.size());
  platform::Result<std::string> record = platform::WriteUniqueFile(
      SentFolder(), kRecordStem, kRecordExtension, FormatHeldCopyRecord({entry.file, {}}));
  if (!record) {
    platform::Error error = record.error();
    error.text = "its record cannot be written in " + SentFolder() + ": " + error.text;
    return error;
  }
  entry.recordPath = *record;
  entry.file.copyPath = CopyPathOf(*record);
  // Same file system (both under Temp): a rename, never a copy of the document.
  if (const platform::Result<void> renamed =
          platform::RenameNoReplace(tempPath, entry.file.copyPath);
      !renamed) {
    // A record without its copy is dropped at the next start anyway.
    (void)platform::RemoveFile(entry.recordPath);
    platform::Error error = renamed.error();
    error.text = "it cannot be moved to " + entry.file.copyPath + ": " + error.text;
    return error;
  }
  held_.push_back(std::move(entry));
  return {};
}

std::vector<HeldPrintFile> HeldCopies::ReadFolder(const std::string& sentFolder) {
  std::vector<HeldPrintFile> files;
  for (const std::string& path : PathsEnding(sentFolder, kRecordExtension)) {
    platform::Result<HeldCopyRecord> record = ReadRecord(path);
    if (!record || !platform::FileExists(CopyPathOf(path))) continue;
    record->file.copyPath = CopyPathOf(path);
    files.push_back(std::move(record->file));
  }
  return files;
}

void HeldCopies::Load() {
  held_.clear();
  loaded_ = true;
  // Left by a stop in the middle of writing: a probe, a record being written over, a copy on its
  // way into "Failed" from another file system (its original is still held).
  for (const std::string& folder : {SentFolder(), FailedFolder()}) {
    for (const std::string& name : FileNames(folder)) {
      if (platform::IsTemporaryName(name) ||
          (folder == SentFolder() && EndsWith(name, kProbeExtension)))
        (void)platform::RemoveFile(folder + "/" + name);
    }
  }
  for (const std::string& path : PathsEnding(SentFolder(), kRecordExtension)) {
    Entry entry;
    entry.recordPath = path;
    entry.file.copyPath = CopyPathOf(path);
    const bool copied = platform::FileExists(entry.file.copyPath);
    platform::Result<HeldCopyRecord> record = ReadRecord(path);
    if (!record) {
      if (!copied) {
        // Nothing is held by it.
        (void)platform::RemoveFile(path);
        continue;
      }
      if (!MoveToFailed(entry, u"ERROR The record " + Text(path) +
                                   u" of a printed file is "
                                   u"damaged (" +
                                   Text(record.error().text) +
                                   u"), so its printer and whether it printed are unknown"))
        held_.push_back(std::move(entry));
      continue;
    }
    const std::string copyPath = entry.file.copyPath;
    entry.file = std::move(record->file);
    entry.file.copyPath = copyPath;
    if (record->failedMove) {
      if (!FinishFailedMove(entry, *record->failedMove)) held_.push_back(std::move(entry));
      continue;
    }
    if (!copied) {
      // Left by a stop between writing the record and taking the copy (the input file was not
      // removed then), or between removing a completed copy and its record: nothing is missing.
      (void)platform::RemoveFile(path);
      continue;
    }
    held_.push_back(std::move(entry));
  }
  SettleCopiesWithoutRecord();
}

bool HeldCopies::FinishFailedMove(Entry& entry, const FailedMove& move) {
  const bool copied = platform::FileExists(entry.file.copyPath);
  const std::optional<platform::FileIdentity> arrived = platform::IdentityOf(move.destination);
  const std::optional<platform::FileIdentity> copy = platform::IdentityOf(entry.file.copyPath);
  // The name was free when the move began: what bears it now is the copy, complete (a copy from
  // another file system gets its name only when it is whole). Its original may still be there.
  if (arrived && (!copied || (copy && copy->size == arrived->size))) {
    if (copied) (void)platform::RemoveFile(entry.file.copyPath);
    kernel_.Report(move.line + u"; the file was kept as " + Text(move.destination));
    (void)platform::RemoveFile(entry.recordPath);
    return true;
  }
  if (!copied) {
    // Gone without arriving: settled by another process in the meantime.
    (void)platform::RemoveFile(entry.recordPath);
    return true;
  }
  return MoveToFailed(entry, move.line);
}

void HeldCopies::SettleCopiesWithoutRecord() {
  for (const std::string& copy : PathsEnding(SentFolder(), kCopyExtension)) {
    if (platform::EntryExists(RecordPathOf(copy))) continue;
    Entry entry;
    entry.file.copyPath = copy;
    entry.recordPath = RecordPathOf(copy);
    if (!MoveToFailed(entry, u"ERROR The copy " + Text(copy) +
                                 u" of a printed file has no record, so its printer and whether "
                                 u"it printed are unknown"))
      held_.push_back(std::move(entry));
  }
}

void HeldCopies::FollowWhenDue() {
  const auto now = std::chrono::steady_clock::now();
  if (lastFollow_ && now - *lastFollow_ < kFollowInterval) return;
  if (!loaded_) Load();
  Follow();
}

void HeldCopies::Follow() {
  lastFollow_ = std::chrono::steady_clock::now();
  if (held_.empty() || !StateOf(kernel_).PrintSpooler) return;
  std::vector<platform::SubmittedJob> jobs;
  for (const Entry& entry : held_) {
    for (std::size_t i = 0; i < entry.file.jobIds.size(); ++i) {
      // A record of an older version knows the number alone: the job is matched by number and
      // printer, as then (its spooler's history is unlikely to have been wiped just since).
      const HeldJobIdentity identity =
          i < entry.file.jobIdentities.size() ? entry.file.jobIdentities[i] : HeldJobIdentity();
      jobs.push_back({entry.file.jobIds[i],
                      platform::Utf16ToUtf8(entry.file.printer),
                      {identity.uuid, identity.createdAt}});
    }
  }
  const platform::Result<std::vector<platform::JobStatus>> states =
      StateOf(kernel_).PrintSpooler->JobStates(jobs);
  if (!states || states->size() != jobs.size()) {
    if (!followFailureReported_) {
      kernel_.Report(u"ERROR The print jobs of the files held in " + Text(SentFolder()) +
                     u" cannot be followed: " + Text(states ? std::string() : states.error().text));
      followFailureReported_ = true;
    }
    return;
  }
  followFailureReported_ = false;
  std::size_t next = 0;
  for (auto it = held_.begin(); it != held_.end();) {
    bool waiting = false;
    const platform::JobStatus* failed = nullptr;
    const platform::JobStatus* unknown = nullptr;
    for (std::size_t i = 0; i < it->file.jobIds.size(); ++i) {
      const platform::JobStatus& state = (*states)[next++];
      if (state.progress == platform::JobProgress::Waiting) waiting = true;
      if (!Ended(state.progress)) continue;
      if (state.progress == platform::JobProgress::Unknown) {
        if (!unknown) unknown = &state;
      } else if (!failed) {
        failed = &state;
      }
    }
    // One failed or lost job is enough: the copy is kept whatever its other jobs do. A job the
    // spooler no longer knows did not fail as far as anyone can tell; the line says so.
    const Entry& e = *it;
    const std::u16string line =
        !e.failureLine.empty() ? e.failureLine
        : failed ? u"ERROR Printer " + e.file.printer + u" failed job " + Number(failed->id) +
                       u" for " + e.file.fileName + u": " + Text(failed->reason)
        : unknown ? u"ERROR The spooler no longer knows job " + Number(unknown->id) +
                        u" of printer " + e.file.printer + u" for " + e.file.fileName +
                        u", so whether it printed is unknown"
                  : std::u16string();
    const bool settled = !line.empty() ? MoveToFailed(*it, line) : !waiting && Release(*it);
    if (settled) {
      it = held_.erase(it);
      continue;
    }
    it->waiting = waiting;
    ++it;
  }
}

std::optional<std::u16string> HeldCopies::PrinterBusy(const std::u16string& printer) {
  const auto waitingJobs = [&] {
    std::size_t jobs = 0;
    for (const Entry& entry : held_) {
      if (entry.waiting && entry.file.printer == printer) jobs += entry.file.jobIds.size();
    }
    return jobs;
  };
  std::size_t jobs = waitingJobs();
  // As many as that may have completed since they were last followed.
  if (jobs >= kMaxWaitingJobs) {
    FollowWhenDue();
    jobs = waitingJobs();
  }
  if (jobs < kMaxWaitingJobs) {
    busyPrinters_.erase(printer);
    return std::nullopt;
  }
  const std::u16string line = u"Printer " + printer + u" has " +
                              Number(static_cast<int32_t>(jobs)) +
                              u" jobs of printed files waiting; further files wait in their "
                              u"folders until some of them are completed";
  if (busyPrinters_.insert(printer).second) kernel_.Report(line);
  return line;
}

bool HeldCopies::MoveToFailed(Entry& entry, const std::u16string& line) {
  const std::string folder = FailedFolder();
  const std::u16string name =
      PlainName(entry.file.fileName) ? entry.file.fileName : Text(NameOf(entry.file.copyPath));
  int error = 0;
  const auto succeeded = [&error](const platform::Result<void>& result) {
    if (!result) error = result.error().systemCode;
    return result.ok();
  };
  const auto moveTo = [&](const std::string& to) {
    if (!platform::EntryExists(entry.file.copyPath)) {
      error = ENOENT;
      return false;
    }
    if (platform::EntryExists(to)) {
      error = EEXIST;
      return false;
    }
    // Where the copy goes and what is told is in its record before it moves: a stop before the
    // line is written has it told at the next start. A damaged or missing record is replaced by
    // one that holds the move alone.
    HeldPrintFile known = entry.file;
    if (known.fileName.empty()) known.fileName = name;
    const std::string marked = FormatHeldCopyRecord({known, FailedMove{to, line}});
    (void)platform::WriteFileReplacing(entry.recordPath, marked.data(), marked.size());
    if (succeeded(platform::RenameNoReplace(entry.file.copyPath, to))) return true;
    // "Temp" on a file system of its own: copied over.
    if (error != EXDEV) return false;
    return succeeded(platform::MoveFileReplacing(entry.file.copyPath, to));
  };
  std::string destination = folder + "/" + platform::Utf16ToUtf8(name);
  bool moved =
      succeeded(platform::MakeFolderIfMissing(folder, platform::FolderAccess::OwnerOnly)) &&
      moveTo(destination);
  // A name that is taken gets the archive's time stamp before it.
  for (int attempt = 0; !moved && error == EEXIST && attempt < kStampAttempts; ++attempt) {
    if (attempt > 0) platform::SleepMilliseconds(1);
    destination = folder + "/" + platform::Utf16ToUtf8(StampedArchiveName(platform::Now(), name));
    moved = moveTo(destination);
  }
  if (!moved && error == ENOENT && !platform::EntryExists(entry.file.copyPath)) {
    // Settled by another process following the same copies.
    return true;
  }
  if (!moved) {
    // Followed again, the copy is moved again: never released, whatever its jobs did.
    entry.failureLine = line;
    if (!entry.moveFailureReported) {
      kernel_.Report(line + u"; the file couldn't be moved to " + Text(folder) + u" (" +
                     Text(platform::ErrorText(error)) + u") and stays as " +
                     Text(entry.file.copyPath));
      entry.moveFailureReported = true;
    }
    return false;
  }
  // Told before the record goes: a stop in between tells it once more at the next start rather
  // than never.
  kernel_.Report(line + u"; the file was kept as " + Text(destination));
  (void)platform::RemoveFile(entry.recordPath);
  return true;
}

bool HeldCopies::Release(Entry& entry) {
  // The copy goes first: a record without its copy is dropped at the next start.
  if (!platform::RemoveFile(entry.file.copyPath) && platform::FileExists(entry.file.copyPath)) {
    if (!entry.removeFailureReported) {
      kernel_.Report(u"ERROR Printer " + entry.file.printer + u" completed the print of " +
                     entry.file.fileName + u", but its copy " + Text(entry.file.copyPath) +
                     u" cannot be removed");
      entry.removeFailureReported = true;
    }
    return false;
  }
  // A record without its copy is dropped at the next start.
  (void)platform::RemoveFile(entry.recordPath);
  if (StateOf(kernel_).DebugMode) {
    kernel_.Report(u"DEBUG-INFO Printer " + entry.file.printer + u" completed the print of " +
                   entry.file.fileName);
  }
  return true;
}
