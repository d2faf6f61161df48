// Printed files that could not be archived or deleted, remembered as they were taken so that an
// unchanged one is never printed again, not even after a restart: the memory is kept in a small
// file of the application directory, written whole at every change and read when scanning
// starts. After a first line that names the format, one entry a line: device, inode, size,
// modification time in ns, then the path in UTF-8, percent-encoded.
#include <optional>
#include <sstream>
#include <string>

#include "KernelState.h"
#include "kernel/Kernel.h"
#include "platform/Files.h"
#include "platform/FolderRights.h"
#include "platform/NewFile.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "printing/PercentEncoding.h"

namespace {

constexpr const char* kMemoryFileName = "PrintedNotRemoved.lst";
constexpr const char* kFirstLine = "Spoolwatch printed files not removed 1";

std::optional<std::pair<std::string, platform::FileIdentity>> ParsedEntry(const std::string& line) {
  std::istringstream fields(line);
  platform::FileIdentity identity;
  if (!(fields >> identity.device >> identity.inode >> identity.size >> identity.modifiedNs) ||
      fields.get() != ' ') {
    return std::nullopt;
  }
  std::string rest;
  std::getline(fields, rest, '\0');
  std::optional<std::string> path = PercentDecoded(rest);
  if (!path || path->empty()) return std::nullopt;
  return std::make_pair(*path, identity);
}

}  // namespace

std::string C_Kernel::PrintedFileMemoryPath() const {
  return (state_->AppFolder() / kMemoryFileName).Native();
}

void C_Kernel::LoadPrintedFileMemory() {
  state_->PrintedFilesLoaded = true;
  const std::string file = PrintedFileMemoryPath();
  bool changed = false;
  if (!state_->AppDirectory.empty() && platform::EntryExists(file)) {
    const platform::Result<std::string> text = platform::ReadWholeFile(file);
    if (!text) {
      Report(u"ERROR The list of printed files that couldn't be removed, " +
             platform::Utf8ToUtf16(file) +
             u", can't be read: check its rights. Such files are printed again.");
    } else {
      std::istringstream lines(*text);
      std::string line;
      const bool known = std::getline(lines, line) && line == kFirstLine;
      bool damaged = !known;
      while (known && std::getline(lines, line)) {
        const auto entry = ParsedEntry(line);
        if (!entry) {
          damaged = true;
          continue;
        }
        state_->PrintedFilesLeftBehind.emplace(entry->first, entry->second);
      }
      if (damaged) {
        changed = true;
        Report(u"ERROR Damaged lines of " + platform::Utf8ToUtf16(file) +
               u" were dropped; the files they named are printed again.");
      }
    }
  }
  // Files gone or changed since are new files: forgotten.
  for (auto it = state_->PrintedFilesLeftBehind.begin();
       it != state_->PrintedFilesLeftBehind.end();) {
    if (platform::IdentityOf(it->first) == it->second) {
      ++it;
    } else {
      it = state_->PrintedFilesLeftBehind.erase(it);
      changed = true;
    }
  }
  if (changed) SavePrintedFileMemory();
}

void C_Kernel::SavePrintedFileMemory() {
  if (state_->AppDirectory.empty()) return;  // a kernel without a home remembers in memory only
  const std::string file = PrintedFileMemoryPath();
  std::string text = std::string(kFirstLine) + '\n';
  for (const auto& [path, identity] : state_->PrintedFilesLeftBehind) {
    text += std::to_string(identity.device) + ' ' + std::to_string(identity.inode) + ' ' +
            std::to_string(identity.size) + ' ' + std::to_string(identity.modifiedNs) + ' ' +
            PercentEncoded(path) + '\n';
  }
  if (const platform::Result<void> written =
          platform::WriteFileReplacing(file, text.data(), text.size());
      !written) {
    Report(u"ERROR The list of printed files that couldn't be removed can't be written to " +
           platform::Utf8ToUtf16(file) + u": " +
           platform::Utf8ToUtf16(platform::ErrorText(written.error().systemCode)) +
           u". Such files are printed again after a restart.");
  }
}

void C_Kernel::RememberPrintedFile(const platform::Path& path,
                                   const platform::FileIdentity& taken) {
  if (!state_->PrintedFilesLoaded) LoadPrintedFileMemory();
  state_->PrintedFilesLeftBehind[path.Native()] = taken;
  SavePrintedFileMemory();
}

bool C_Kernel::IsPrintedFileUnchanged(const platform::Path& path) {
  if (!state_->PrintedFilesLoaded) LoadPrintedFileMemory();
  const auto found = state_->PrintedFilesLeftBehind.find(path.Native());
  if (found == state_->PrintedFilesLeftBehind.end()) return false;
  if (platform::IdentityOf(path.Native()) == found->second) return true;
  // Gone, replaced or changed: whatever lies there now is a new file.
  state_->PrintedFilesLeftBehind.erase(found);
  SavePrintedFileMemory();
  return false;
}
