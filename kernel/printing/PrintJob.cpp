#include <exception>
#include <optional>

#include "KernelState.h"
#include "checks/PrinterCheck.h"
#include "kernel/Kernel.h"
#include "platform/FileName.h"
#include "platform/Files.h"
#include "platform/FolderHandle.h"
#include "platform/FolderRights.h"
#include "platform/Path.h"
#include "platform/ScopeExit.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "printing/AfterPrint.h"
#include "printing/AfterPrintCheck.h"
#include "printing/DocumentLimits.h"
#include "printing/Extensions.h"
#include "printing/HeldCopies.h"
#include "scanning/ChannelActivity.h"

namespace {

constexpr char16_t kNotYetComplete[] = u"Print-file not yet complete. Wait for next cycle....";

// Sends the job's message. A failure names its file; a file that stays in its folder failing
// the same way is reported once, not at every pass (a test printout always is).
void ReportJobOutcome(C_Kernel& kernel, const platform::Path& path, const std::u16string& filePath,
                      const std::u16string& fileName, bool testRun) {
  KernelState& st = StateOf(kernel);
  if (!st.JobFailed) st.FileErrors.Forget(filePath);
  if (st.JobMessage.empty()) return;
  if (st.JobFailed && st.JobMessage.find(fileName) == std::u16string::npos)
    st.JobMessage += u" (file " + filePath + u")";
  if (st.JobFailed && !testRun &&
      !st.FileErrors.ShouldLog(filePath, platform::FileStateText(path.Native()), st.JobMessage,
                               FileErrorMemory::Clock::now()))
    return;
  kernel.Report(st.JobMessage);
}

// The print path the file's type chooses. A picture or document that cannot be printed ends this
// job only and sets *keepFile: the file stays for a later pass.
JobOutcome PrintByType(C_Kernel& kernel, PrintPath path, const platform::Path& tempPath,
                       const std::u16string& printerName, const std::u16string& fileName,
                       bool* keepFile) {
  JobOutcome outcome;
  try {
    switch (path) {
      case PrintPath::Pdf:
        outcome = kernel.PrintPdfFile(tempPath, printerName, fileName);
        break;
      case PrintPath::Bitmap:
        outcome = kernel.PrintBitmapFile(tempPath, kernel.JobCopies(), fileName);
        break;
      case PrintPath::Raw:
        outcome = kernel.PrintRawFile(tempPath, printerName, fileName);
        break;
    }
  } catch (const std::exception& e) {
    // What a library throws (memory running out, a PDF engine's fault) fails this file alone.
    outcome = JobOutcome::PrintingFailed(fileName, platform::Utf8ToUtf16(e.what()));
  }
  if (outcome.keepFile) *keepFile = true;
  return outcome;
}

// Keeps the jobs the spooler accepted, each with what tells it apart from a later job of the same
// number; a job known by its number alone is asked for it.
void KeepAcceptedJobs(C_Kernel& kernel, const std::u16string& printerName) {
  KernelState& st = StateOf(kernel);
  st.JobIdentities.resize(st.JobIds.size());
  std::vector<platform::SubmittedJob> unnamed;
  for (std::size_t i = 0; i < st.JobIds.size(); ++i) {
    if (st.JobIds[i] > 0 && st.JobIdentities[i].uuid.empty() && st.JobIdentities[i].createdAt == 0)
      unnamed.push_back({st.JobIds[i], platform::Utf16ToUtf8(printerName), {}});
  }
  // A spooler that does not answer now leaves them known by number and printer, as an older
  // version's records are; following them tells when it keeps failing.
  const platform::Result<std::vector<platform::JobStatus>> asked =
      unnamed.empty() || !st.PrintSpooler
          ? platform::Result<std::vector<platform::JobStatus>>(std::vector<platform::JobStatus>())
          : st.PrintSpooler->JobStates(unnamed);
  for (std::size_t i = 0, next = 0; asked && i < st.JobIds.size() && next < asked->size(); ++i) {
    if (st.JobIds[i] != (*asked)[next].id) continue;
    const platform::JobIdentity& identity = (*asked)[next++].identity;
    st.JobIdentities[i] = {identity.uuid, identity.createdAt};
  }
  std::vector<int32_t> ids;
  std::vector<HeldJobIdentity> identities;
  for (std::size_t i = 0; i < st.JobIds.size(); ++i) {
    if (st.JobIds[i] <= 0) continue;
    ids.push_back(st.JobIds[i]);
    identities.push_back(st.JobIdentities[i]);
  }
  st.JobIds = std::move(ids);
  st.JobIdentities = std::move(identities);
}

// Opens the job's input folder unless its pass has; why it cannot be used otherwise.
std::u16string OpenInputFolder(JobFolders& folders, const platform::Path& path) {
  if (folders.input) return {};
  const std::string& native = path.Native();
  const std::size_t slash = native.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : native.substr(0, slash);
  platform::Result<platform::FolderHandle> opened = platform::FolderHandle::Open(folder);
  if (!opened) {
    return u"ERROR The input folder " + platform::Utf8ToUtf16(folder) + u" is not scanned: " +
           platform::Utf8ToUtf16(opened.error().text);
  }
  folders.input.emplace(std::move(*opened));
  return {};
}

}  // namespace

bool C_Kernel::ProcessPrintJob(const platform::Path& path, const std::u16string& printerName,
                               const std::u16string& fileName, bool testRun) {
  KernelState& st = *state_;
  // The path as the log lines show it.
  const std::u16string filePath = path.Utf16();
  st.JobMessage.clear();
  st.JobPage = 1;
  st.JobPageCount = 1;
  st.JobFailed = false;
  st.JobCopies = st.CurrentChannel.Copies.Get();
  st.JobIds.clear();
  st.JobIdentities.clear();
  // The printer check and the print path look the printer up several times in quick succession:
  // one answer of the spooler serves them all.
  const std::unique_ptr<platform::LookupSharing> sharedLookups =
      st.PrintSpooler ? st.PrintSpooler->ShareLookups() : nullptr;

  // The print path goes by the file's own name; the temporary file's name is cut to what the file
  // system takes (an overlong extension prints raw all the same).
  const PrintPath printPath = ChoosePrintPath(path.Native());
  const std::string tempName = "printfile";
  const platform::Path tempPath =
      st.AppFolder() / "Temp" /
      (tempName +
       platform::NameWithin(path.Extension(), platform::kNameMaxBytes - tempName.size()));
  const auto step = [&st](JobStep at) {
    if (st.JobStepHook) st.JobStepHook(at);
  };
  // The file is taken, printed and removed through its folder as the pass opened it.
  JobFolders own;
  JobFolders& folders = st.PassFolders ? *st.PassFolders : own;
  const std::string name = NameOf(path);
  // A file that is still being written, or that may not be written, is never touched.
  bool leaveAlone = false;
  // The input file as it was taken, for remembering it when it cannot leave its folder.
  std::optional<platform::FileIdentity> taken;
  JobOutcome outcome;
  // The copy is read through its descriptor while the job prints, and let go after.
  const auto closeCopy = [&st] {
    st.JobCopy.Close();
    st.JobCopyPath.clear();
  };
  platform::ScopeExit closedAtLast(closeCopy);

  if (const std::u16string refusal = OpenInputFolder(folders, path); !refusal.empty()) {
    outcome = JobOutcome::FileFailure(refusal);
    leaveAlone = true;
  } else if (!folders.input->IsFileComplete(name)) {
    outcome = JobOutcome::FileFailure(
        folders.input->IsReadOnlyFile(name)
            ? u"ERROR Print-file " + filePath +
                  u" is read-only and is not printed: allow writing to it, or take it out of the "
                  u"folder"
            : kNotYetComplete);
    leaveAlone = true;
  } else if (const std::u16string refusal =
                 AfterPrintRefusal(*this, folders, path, fileName, tempPath);
             !refusal.empty()) {
    // Printed, it could not leave its folder and would be printed again at every pass.
    outcome = JobOutcome::FileFailure(
        u"ERROR File " + fileName + u" is not printed because it couldn't be " +
        (st.CurrentChannel.MoveAfterPrint ? u"moved" : u"deleted") + u" afterwards: " + refusal);
    leaveAlone = true;
  } else if (const std::optional<std::u16string> busy = st.Held->PrinterBusy(printerName)) {
    // Not sent now: the pass of this printer's channel ends, the file waits for a later one. The
    // scan has had the printer's line once; a test printout is answered each time.
    outcome = JobOutcome::PrinterFailure(testRun ? *busy : std::u16string());
    leaveAlone = true;
  } else {
    // What is printed is what the copy read: the input file as it was when the copy opened it.
    taken.emplace();
    platform::Result<platform::File> copied = folders.input->CopyTaken(
        name, tempPath.Native(), &*taken, [&step] { step(JobStep::Copying); });
    if (copied) {
      st.JobCopy = std::move(*copied);
      st.JobCopyPath = tempPath.Native();
      step(JobStep::Copied);
    }
    if (!copied) {
      // Written to while it was copied: a file still being written, taken at a later pass.
      leaveAlone = copied.error().code == platform::ErrorCode::Busy;
      outcome = JobOutcome::FileFailure(
          leaveAlone ? std::u16string(kNotYetComplete)
                     : u"Print-file " + filePath +
                           u" couldn't be moved to the temporary directory. Error=" +
                           platform::Utf8ToUtf16(std::to_string(copied.error().systemCode)));
    } else if (const platform::Result<void> holdable = st.Held->CheckCanHold(tempPath.Native());
               !holdable) {
      // Nothing is printed that could not be kept until its printer completes it: printed, it
      // could neither leave its folder nor stay unprinted, and would be printed at every pass.
      outcome = JobOutcome::PrinterFailure(
          u"ERROR File " + fileName + u" is not printed because no copy of it can be kept in " +
          platform::Utf8ToUtf16(st.Held->SentFolder()) + u" until its printer completes it: " +
          platform::Utf8ToUtf16(holdable.error().text));
    } else if (outcome = CheckJobPrinter(*this, printerName); !outcome.Failed()) {
      outcome = PrintByType(*this, printPath, tempPath, printerName, fileName, &leaveAlone);
      step(JobStep::Printed);
      // The print paths end early without failing when a stop is requested; unless every copy
      // went out, the file must stay to be printed after the next start.
      if (!outcome.Failed() && StopRequested() &&
          !(printPath == PrintPath::Raw && st.JobCopies <= 0)) {
        outcome = JobOutcome::FileFailure(u"Printing of " + fileName +
                                          u" was stopped before it was complete; the file stays "
                                          u"in the folder");
        leaveAlone = true;
      }
    }
  }

  // Printed or not, the copy is read no more: let go before it is held (a file still open cannot
  // be moved on every system).
  closeCopy();

  if (!outcome.Failed()) {
    // The spooler may still fail the jobs it accepted: their document is held until they have
    // completed, before the input file goes.
    KeepAcceptedJobs(*this, printerName);
    if (platform::Result<void> held =
            st.JobIds.empty()
                ? platform::Result<void>()
                : st.Held->Hold(tempPath.Native(), printerName, fileName,
                                ChannelFolderKey(st.CurrentChannel), st.JobIds, st.JobIdentities);
        !held) {
      // Printed all the same: it stays in its folder and is not printed again while unchanged.
      if (taken) RememberPrintedFile(path, *taken);
      DeleteTemporaryFile(*this, tempPath);
      outcome = JobOutcome::FileFailure(
          u"ERROR File " + fileName + u" was sent to printer " + printerName + u" (job " +
          platform::Utf8ToUtf16(std::to_string(st.JobIds.front())) +
          u"), but no copy of it can be kept until its printer completes it: " +
          platform::Utf8ToUtf16(held.error().text) +
          u"; the file stays in the folder and is not printed again while it is unchanged");
    } else {
      if (!st.JobIds.empty()) step(JobStep::Held);
      outcome = FinishPrintedJob(*this, folders, path, fileName, tempPath, taken);
      if (st.JobIds.empty()) DeleteTemporaryFile(*this, tempPath);
    }
  } else if (testRun && !leaveAlone && st.TestFilePlaced &&
             folders.input->IdentityOf(name) == st.TestFilePlaced) {
    // Only the file the test printout placed itself; a user's file of the folder stays.
    DeleteFailedTestFile(*this, folders, path);
  }

  if (outcome.overLimit && !testRun && taken) {
    st.OverLimitFiles.Remember(path.Native(), *taken, DocumentLimits::Of(*this));
    outcome.text += u"; it stays in its folder and is tried again once it changes or the limits do";
  }

  // The one place the outcome becomes the job state.
  st.JobFailed = outcome.Failed();
  st.JobFault = outcome.fault;
  if (st.JobFailed) {
    st.JobMessage = outcome.text;
  } else {
    ++st.PrintedCount;
    st.JobMessage = st.LogFilename ? u"File " + fileName + u" was successfully sent to printer "
                                   : std::u16string(u"File was successfully sent to printer ");
    if (st.LogPrinter) st.JobMessage += printerName;
  }
  ReportJobOutcome(*this, path, filePath, fileName, testRun);
  // A file still being written is no error of its channel; a failure without a line (the
  // printer's, told once already) is the last error as it was told.
  if (!st.JobFailed) {
    st.Activity.Printed(st.CurrentChannel, fileName);
  } else if (!st.JobMessage.empty() && st.JobMessage != kNotYetComplete) {
    st.Activity.Failed(st.CurrentChannel, st.JobMessage);
  }
  return !st.JobFailed;
}
