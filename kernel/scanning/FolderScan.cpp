#include <memory>
#include <string>
#include <utility>

#include "KernelState.h"
#include "kernel/FolderPath.h"
#include "kernel/Kernel.h"
#include "kernel/WindowLink.h"
#include "platform/Directory.h"
#include "platform/FolderChanges.h"
#include "platform/FolderHandle.h"
#include "platform/Path.h"
#include "platform/ScopeExit.h"
#include "platform/Text.h"
#include "printing/DocumentLimits.h"
#include "scanning/ScanRules.h"

namespace {

// An error of the channel's folder: told, and kept as the channel's last error.
void ReportChannelError(C_Kernel& kernel, KernelState& st, int32_t index, std::u16string line) {
  kernel.Report(line);
  st.Activity.Failed(st.ChannelTable[static_cast<std::size_t>(index)], std::move(line));
}

// A channel file written elsewhere may move printed files with nowhere to move them: nothing of
// the channel is printed and its files stay, said once.
bool MovesNowhere(C_Kernel& kernel, KernelState& st, int32_t index) {
  const PrintChannel& channel = st.ChannelTable[static_cast<std::size_t>(index)];
  if (!channel.MoveAfterPrint || !channel.ArchiveFolder.Get().empty()) return false;
  if (st.ReportedMissingArchives.insert(index).second) {
    ReportChannelError(kernel, st, index,
                       platform::Utf8ToUtf16("ERROR Print channel " + std::to_string(index + 1) +
                                             " moves printed files but has no archive folder: "
                                             "its files are not printed until one is set"));
  }
  return true;
}

}  // namespace

void C_Kernel::ScanChannelFolder(int32_t index, bool testRun) {
  // FolderScanIdle is set back however the pass ends, so the scanning loop always gets its next
  // pass.
  state_->FolderScanIdle = false;
  platform::ScopeExit idle([this] { state_->FolderScanIdle = true; });
  const PrintChannel& channel = state_->ChannelTable[static_cast<std::size_t>(index)];
  state_->CurrentFolder = StripTrailingBackslash(channel.InputFolder.Get()) + u"/";
  if (IsRefusedScanFolder(state_->CurrentFolder)) return;

  // An idle folder is listed again only when something has changed in it (test printouts always
  // look).
  const platform::Path folderPath = platform::Path::FromUtf16(state_->CurrentFolder);
  const std::string& folder = folderPath.Native();
  platform::FolderChanges* changes = testRun ? nullptr : state_->FolderChanges.get();
  // The folder is opened once for the pass and every file of it is reached through that handle:
  // replacing the folder, or one above it, by a link later leads nowhere. A folder reached
  // through a link another user could have placed may lead anywhere, into a folder only root may
  // read among others: not scanned, said once until it changes.
  JobFolders folders;
  platform::Result<platform::FolderHandle> opened = platform::FolderHandle::Open(folder);
  if (!opened && opened.error().code == platform::ErrorCode::Untrusted) {
    if (state_->ReportedForeignLinks.insert(opened.error().text).second) {
      ReportChannelError(*this, *state_, index,
                         u"ERROR The input folder " + state_->CurrentFolder + u" is not scanned: " +
                             platform::Utf8ToUtf16(opened.error().text));
    }
    return;
  }
  if (changes && !changes->NeedsListing(folder)) return;
  if (changes) changes->ListingStarts(folder);
  platform::Result<platform::RegularFileListing> listing =
      opened ? platform::RegularFileListing::Open(*opened)
             : platform::Result<platform::RegularFileListing>(opened.error());
  if (!listing) {
    ReportChannelError(*this, *state_, index, u"Couldn't open input directory");
    return;
  }
  folders.input.emplace(std::move(*opened));
  state_->PassFolders = &folders;
  platform::ScopeExit passEnds([this] { state_->PassFolders = nullptr; });
  bool activated = false;
  std::string entry;
  while (listing->Next(entry)) {
    if (changes) changes->FoundFiles(folder);
    if (state_->Window) {
      state_->Window->SetCpuGaugeGrey();
      PumpedSleep(200);
    }
    // A stop request ends the pass before the next file: the print paths would skip their work
    // without failing, and the file would then be removed as printed.
    if (StopSeen()) break;
    // A long pass follows the held jobs too, before the spooler forgets the oldest ones.
    FollowHeldJobsWhenDue();
    // The name as the log and the test printouts show it; the path as the system takes it.
    const std::u16string name = platform::Utf8ToUtf16(entry);
    const platform::Path path = folderPath / entry;
    if (!activated) {
      if (MovesNowhere(*this, *state_, index) || !ActivateChannel(index)) break;
      activated = true;
    }
    if (PassedOverByScan(entry)) continue;
    // Printed already and still here because it could not be removed: printed again only once
    // it has changed.
    if (IsPrintedFileUnchanged(path)) continue;
    // Over a limit before and unchanged since: it would fail the same way after as long a wait.
    if (!testRun && state_->OverLimitFiles.Unchanged(path.Native(), DocumentLimits::Of(*this)))
      continue;
    // A file that fails (unreadable, undecodable, still being written) keeps only itself back; a
    // failure of the printer or spooler would fail every file after it, so the pass ends.
    if (!ProcessPrintJob(path, state_->CurrentChannel.PrinterName.Get(), name, testRun) &&
        state_->JobFault != JobOutcome::Fault::File) {
      break;
    }
  }
}
