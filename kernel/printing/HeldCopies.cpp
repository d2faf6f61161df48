#include "printing/HeldCopies.h"

#include <cerrno>
#include <memory>

#include "KernelState.h"
#include "kernel/Kernel.h"
#include "platform/Clock.h"
#include "platform/Directory.h"
#include "platform/FileTransfer.h"
#include "platform/Files.h"
#include "platform/Path.h"
#include "platform/Spooler.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"
#include "platform/UniqueFile.h"
#include "printing/AfterPrint.h"
#include "printing/HeldCopyRecord.h"

namespace {

constexpr const char* kRecordStem = "held";
constexpr const char* kRecordExtension = ".rec";
constexpr const char* kCopyExtension = ".copy";
// Stamped names are unique to the millisecond; a clash within one is tried again this often.
constexpr int kStampAttempts = 5;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string CopyPathOf(const std::string& recordPath) {
  return recordPath.substr(0,
                           recordPath.size() - std::char_traits<char>::length(kRecordExtension)) +
         kCopyExtension;
}

// The records in the folder, by full path.
std::vector<std::string> RecordPaths(const std::string& folder) {
  std::vector<std::string> paths;
  platform::Result<platform::RegularFileListing> listing =
      platform::RegularFileListing::Open(folder);
  if (!listing) return paths;
  std::string name;
  while (listing->Next(name)) {
    if (EndsWith(name, kRecordExtension)) paths.push_back(folder + "/" + name);
  }
  return paths;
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

}  // namespace

std::string HeldCopies::SentFolder() const {
  return (StateOf(kernel_).AppFolder() / "Temp/sent").Native();
}

std::string HeldCopies::FailedFolder() const {
  return (StateOf(kernel_).AppFolder() / "Failed").Native();
}

bool HeldCopies::EnsureSentFolder(std::string* why) const {
  const platform::Result<void> made =
      platform::MakeFolderIfMissing(SentFolder(), platform::FolderAccess::OwnerOnly);
  if (made) return true;
  if (why) *why = made.error().text;
  return false;
}

bool HeldCopies::Hold(const std::string& tempPath, const std::u16string& printer,
                      const std::u16string& fileName, const std::vector<int32_t>& jobIds,
                      std::string* why) {
  Entry entry;
  entry.file.fileName = fileName;
  entry.file.printer = printer;
  entry.file.jobIds = jobIds;
  const platform::Result<std::string> record = platform::WriteUniqueFile(
      SentFolder(), kRecordStem, kRecordExtension, FormatHeldCopyRecord(entry.file));
  if (!record) {
    if (why) *why = "its record cannot be written in " + SentFolder() + ": " + record.error().text;
    return false;
  }
  entry.recordPath = *record;
  entry.file.copyPath = CopyPathOf(*record);
  // Same file system (both under Temp): a rename, never a copy of the document.
  if (const platform::Result<void> renamed =
          platform::RenameNoReplace(tempPath, entry.file.copyPath);
      !renamed) {
    // A record without its copy is dropped at the next start anyway.
    (void)platform::RemoveFile(entry.recordPath);
    if (why) *why = "it cannot be moved to " + entry.file.copyPath + ": " + renamed.error().text;
    return false;
  }
  held_.push_back(std::move(entry));
  return true;
}

std::vector<HeldPrintFile> HeldCopies::ReadFolder(const std::string& sentFolder) {
  std::vector<HeldPrintFile> files;
  for (const std::string& path : RecordPaths(sentFolder)) {
    platform::Result<std::string> text = platform::ReadWholeFile(path);
    std::optional<HeldPrintFile> held = text ? ParseHeldCopyRecord(*text) : std::nullopt;
    if (!held || !platform::FileExists(CopyPathOf(path))) continue;
    held->copyPath = CopyPathOf(path);
    files.push_back(std::move(*held));
  }
  return files;
}

void HeldCopies::Load() {
  held_.clear();
  for (const std::string& path : RecordPaths(SentFolder())) {
    const std::string copy = CopyPathOf(path);
    if (!platform::FileExists(copy)) {
      // Left by a stop between writing the record and taking the copy: the input file was not
      // removed then, so nothing is missing. One that stays is dropped again next time.
      (void)platform::RemoveFile(path);
      continue;
    }
    platform::Result<std::string> text = platform::ReadWholeFile(path);
    std::optional<HeldPrintFile> held = text ? ParseHeldCopyRecord(*text) : std::nullopt;
    if (!held) {
      kernel_.Report(u"ERROR The record " + Text(path) +
                     u" of a printed file cannot be read; the file stays as " + Text(copy));
      continue;
    }
    Entry entry;
    entry.file = std::move(*held);
    entry.file.copyPath = copy;
    entry.recordPath = path;
    held_.push_back(std::move(entry));
  }
}

void HeldCopies::Follow() {
  if (held_.empty() || !StateOf(kernel_).PrintSpooler) return;
  std::vector<platform::SubmittedJob> jobs;
  for (const Entry& entry : held_) {
    for (int32_t id : entry.file.jobIds)
      jobs.push_back({id, platform::Utf16ToUtf8(entry.file.printer)});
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
    for (std::size_t i = 0; i < it->file.jobIds.size(); ++i) {
      const platform::JobStatus& state = (*states)[next++];
      if (state.progress == platform::JobProgress::Completed) continue;
      if (state.progress == platform::JobProgress::Waiting) {
        waiting = true;
      } else if (!failed) {
        failed = &state;
      }
    }
    // One failed job is enough: the copy is kept whatever its other jobs do.
    const bool settled =
        failed ? MoveToFailed(*it, failed->id, failed->reason) : !waiting && Release(*it);
    if (settled) {
      it = held_.erase(it);
      continue;
    }
    ++it;
  }
}

bool HeldCopies::MoveToFailed(Entry& entry, int32_t jobId, const std::string& reason) {
  const std::string folder = FailedFolder();
  const std::u16string name =
      PlainName(entry.file.fileName)
          ? entry.file.fileName
          : Text(entry.file.copyPath.substr(entry.file.copyPath.rfind('/') + 1));
  int error = 0;
  const auto succeeded = [&error](const platform::Result<void>& result) {
    if (!result) error = result.error().systemCode;
    return result.ok();
  };
  const auto moveTo = [&](const std::string& to) {
    if (succeeded(platform::RenameNoReplace(entry.file.copyPath, to))) return true;
    // "Temp" on a file system of its own: copied over, as long as the name is free.
    if (error != EXDEV) return false;
    if (platform::FileExists(to)) {
      error = EEXIST;
      return false;
    }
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
  const std::u16string failure = u"Printer " + entry.file.printer + u" failed job " +
                                 Number(jobId) + u" for " + entry.file.fileName + u": " +
                                 Text(reason);
  if (!moved) {
    if (!entry.moveFailureReported) {
      kernel_.Report(u"ERROR " + failure + u"; the file couldn't be moved to " + Text(folder) +
                     u" (" + Text(platform::ErrorText(error)) + u") and stays as " +
                     Text(entry.file.copyPath));
      entry.moveFailureReported = true;
    }
    return false;
  }
  // A record without its copy is dropped at the next start.
  (void)platform::RemoveFile(entry.recordPath);
  kernel_.Report(u"ERROR " + failure + u"; the file was kept as " + Text(destination));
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
