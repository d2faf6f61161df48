#include <exception>
#include <optional>

#include "KernelState.h"
#include "checks/PrinterCheck.h"
#include "kernel/Kernel.h"
#include "platform/FileCompleteness.h"
#include "platform/FileName.h"
#include "platform/FileTransfer.h"
#include "platform/Files.h"
#include "platform/FolderRights.h"
#include "platform/Path.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "printing/AfterPrint.h"
#include "printing/AfterPrintCheck.h"
#include "printing/Extensions.h"
#include "printing/HeldCopies.h"

namespace {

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

// The print path the file's type chooses. A picture or document that cannot be decoded, or a
// canvas that fails, ends this job only and sets *threw: the file stays for a later pass.
JobOutcome PrintByType(C_Kernel& kernel, PrintPath path, const platform::Path& tempPath,
                       const std::u16string& printerName, const std::u16string& fileName,
                       bool* threw) {
  try {
    switch (path) {
      case PrintPath::Pdf:
        return kernel.PrintPdfFile(tempPath, printerName, fileName);
      case PrintPath::Bitmap:
        return kernel.PrintBitmapFile(tempPath, kernel.JobCopies(), fileName);
      case PrintPath::Raw:
        return kernel.PrintRawFile(tempPath, printerName, fileName);
    }
  } catch (const std::exception& e) {
    *threw = true;
    return JobOutcome::FileFailure(u"ERROR Printing " + fileName + u" failed: " +
                                   platform::Utf8ToUtf16(e.what()));
  }
  return JobOutcome::Done();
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
  // The printer check and the print path look the printer up several times in quick succession:
  // one answer of the spooler serves them all.
  const std::unique_ptr<platform::LookupSharing> sharedLookups =
      st.PrintSpooler ? st.PrintSpooler->ShareLookups() : nullptr;

  const platform::Path tempPath = st.AppFolder() / "Temp" / ("printfile" + path.Extension());
  // A file that is still being written, or that may not be written, is never touched.
  bool leaveAlone = false;
  // The input file as it was taken, for remembering it when it cannot leave its folder.
  std::optional<platform::FileIdentity> taken;
  JobOutcome outcome;

  if (!platform::IsFileComplete(path.Native())) {
    outcome = JobOutcome::FileFailure(
        platform::IsReadOnlyFile(path.Native())
            ? u"ERROR Print-file " + filePath +
                  u" is read-only and is not printed: allow writing to it, or take it out of the "
                  u"folder"
            : u"Print-file not yet complete. Wait for next cycle....");
    leaveAlone = true;
  } else if (const std::u16string refusal = AfterPrintRefusal(*this, path, fileName, tempPath);
             !refusal.empty()) {
    // Printed, it could not leave its folder and would be printed again at every pass.
    outcome = JobOutcome::FileFailure(
        u"ERROR File " + fileName + u" is not printed because it couldn't be " +
        (st.CurrentChannel.MoveAfterPrint ? u"moved" : u"deleted") + u" afterwards: " + refusal);
    leaveAlone = true;
  } else {
    taken = platform::IdentityOf(path.Native());
    if (const platform::Result<void> copied =
            platform::CopyFileReplacing(path.Native(), tempPath.Native());
        !copied) {
      outcome = JobOutcome::FileFailure(
          u"Print-file " + filePath + u" couldn't be moved to the temporary directory. Error=" +
          platform::Utf8ToUtf16(std::to_string(copied.error().systemCode)));
    } else if (std::string why; !st.Held->EnsureSentFolder(&why)) {
      // Nothing is printed that could not be kept until its printer completes it.
      outcome = JobOutcome::PrinterFailure(
          u"ERROR The folder " + platform::Utf8ToUtf16(st.Held->SentFolder()) +
          u" for copies of printed files cannot be made: " + platform::Utf8ToUtf16(why));
    } else if (outcome = CheckJobPrinter(*this, printerName); !outcome.Failed()) {
      const PrintPath printPath = ChoosePrintPath(tempPath.Native());
      outcome = PrintByType(*this, printPath, tempPath, printerName, fileName, &leaveAlone);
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

  if (!outcome.Failed()) {
    // The spooler may still fail the jobs it accepted: their document is held until they have
    // completed, before the input file goes.
    std::erase_if(st.JobIds, [](int32_t id) { return id <= 0; });
    std::string why;
    if (!st.JobIds.empty() &&
        !st.Held->Hold(tempPath.Native(), printerName, fileName, st.JobIds, &why)) {
      outcome = JobOutcome::PrinterFailure(
          u"ERROR File " + fileName + u" was sent to printer " + printerName + u" (job " +
          platform::Utf8ToUtf16(std::to_string(st.JobIds.front())) +
          u"), but no copy of it can be kept until its printer completes it: " +
          platform::Utf8ToUtf16(why) + u"; the file stays in the folder");
    } else {
      outcome = FinishPrintedJob(*this, path, fileName, tempPath, taken);
      if (st.JobIds.empty()) DeleteTemporaryFile(*this, tempPath);
    }
  } else if (testRun && !leaveAlone && st.TestFilePlaced &&
             platform::IdentityOf(path.Native()) == st.TestFilePlaced) {
    // Only the file the test printout placed itself; a user's file of the folder stays.
    DeleteFailedTestFile(*this, path);
  }

  // The one place the outcome becomes the job state.
  st.JobFailed = outcome.Failed();
  if (st.JobFailed) {
    st.JobMessage = outcome.text;
  } else {
    ++st.PrintedCount;
    st.JobMessage = st.LogFilename ? u"File " + fileName + u" was successfully sent to printer "
                                   : std::u16string(u"File was successfully sent to printer ");
    if (st.LogPrinter) st.JobMessage += printerName;
  }
  ReportJobOutcome(*this, path, filePath, fileName, testRun);
  return !st.JobFailed;
}
