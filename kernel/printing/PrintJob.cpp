#include <exception>
#include <optional>

#include "checks/PrinterCheck.h"
#include "kernel/Kernel.h"
#include "platform/FileCompleteness.h"
#include "platform/FileName.h"
#include "platform/FileTransfer.h"
#include "platform/Files.h"
#include "platform/FolderRights.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "printing/AfterPrint.h"
#include "printing/AfterPrintCheck.h"
#include "printing/Extensions.h"
#include "printing/HeldCopies.h"

namespace {

// Sends the job's message. A failure names its file; a file that stays in its folder failing
// the same way is reported once, not at every pass (a test printout always is).
void ReportJobOutcome(C_Kernel& kernel, const std::u16string& filePath,
                      const std::u16string& fileName, bool testRun) {
  if (!kernel.JobFailed) kernel.FileErrors.Forget(filePath);
  if (kernel.JobMessage.empty()) return;
  if (kernel.JobFailed && kernel.JobMessage.find(fileName) == std::u16string::npos)
    kernel.JobMessage += u" (file " + filePath + u")";
  if (kernel.JobFailed && !testRun &&
      !kernel.FileErrors.ShouldLog(filePath,
                                   platform::FileStateText(platform::Utf16ToUtf8(filePath)),
                                   kernel.JobMessage, FileErrorMemory::Clock::now()))
    return;
  kernel.Report(kernel.JobMessage);
}

}  // namespace

bool C_Kernel::ProcessPrintJob(const std::u16string& filePath, const std::u16string& printerName,
                               const std::u16string& fileName, bool testRun) {
  JobMessage.clear();
  JobPage = 1;
  JobPageCount = 1;
  JobFailed = false;
  JobCopies = CurrentChannel.Copies.Get();
  JobIds.clear();
  // The printer check and the print path look the printer up several times in quick succession:
  // one answer of the spooler serves them all.
  const std::unique_ptr<platform::LookupSharing> sharedLookups =
      PrintSpooler ? PrintSpooler->ShareLookups() : nullptr;

  const std::string tempPath =
      AppDirectory + "Temp/printfile" +
      platform::Utf16ToCodePage(platform::ExtensionOf(std::u16string_view(filePath)));
  // A file that is still being written, or that may not be written, is never touched.
  bool leaveAlone = false;
  // The input file as it was taken, for remembering it when it cannot leave its folder.
  std::optional<platform::FileIdentity> taken;

  if (!platform::IsFileComplete(platform::Utf16ToUtf8(filePath))) {
    JobMessage = platform::IsReadOnlyFile(platform::Utf16ToUtf8(filePath))
                     ? u"ERROR Print-file " + filePath +
                           u" is read-only and is not printed: allow writing to it, or take it "
                           u"out of the folder"
                     : u"Print-file not yet complete. Wait for next cycle....";
    JobFailed = true;
    leaveAlone = true;
  } else if (const std::u16string refusal = AfterPrintRefusal(*this, filePath, fileName, tempPath);
             !refusal.empty()) {
    // Printed, it could not leave its folder and would be printed again at every pass.
    JobMessage = u"ERROR File " + fileName + u" is not printed because it couldn't be " +
                 (CurrentChannel.MoveAfterPrint ? u"moved" : u"deleted") + u" afterwards: " +
                 refusal;
    JobFailed = true;
    leaveAlone = true;
  } else {
    taken = platform::IdentityOf(platform::Utf16ToUtf8(filePath));
    if (const platform::Result<void> copied = platform::CopyFileReplacing(
            platform::Utf16ToUtf8(filePath), platform::CodePageToUtf8(tempPath));
        !copied) {
      JobMessage = u"Print-file " + filePath +
                   u" couldn't be moved to the temporary directory. Error=" +
                   platform::Utf8ToUtf16(std::to_string(copied.error().systemCode));
      JobFailed = true;
    } else if (std::string why; !Held->EnsureSentFolder(&why)) {
      // Nothing is printed that could not be kept until its printer completes it.
      JobMessage = u"ERROR The folder " + platform::Utf8ToUtf16(Held->SentFolder()) +
                   u" for copies of printed files cannot be made: " + platform::Utf8ToUtf16(why);
      JobFailed = true;
    } else if (CheckJobPrinter(*this, printerName)) {
      const PrintPath path = ChoosePrintPath(tempPath);
      try {
        switch (path) {
          case PrintPath::Pdf:
            PrintPdfFile(platform::CodePageToUtf16(tempPath), printerName, fileName);
            break;
          case PrintPath::Bitmap:
            PrintBitmapFile(tempPath, JobCopies, fileName);
            break;
          case PrintPath::Raw:
            PrintRawFile(tempPath, printerName, fileName);
            break;
        }
      } catch (const std::exception& e) {
        // A decoder or canvas failure ends this job only; the file stays for a later pass.
        JobFailed = true;
        JobMessage = u"ERROR Printing " + fileName + u" failed: " + platform::Utf8ToUtf16(e.what());
        leaveAlone = true;
      }
      // The print paths end early without failing when a stop is requested; unless every copy
      // went out, the file must stay to be printed after the next start.
      if (!JobFailed && StopRequested() && !(path == PrintPath::Raw && JobCopies <= 0)) {
        JobFailed = true;
        JobMessage = u"Printing of " + fileName +
                     u" was stopped before it was complete; the file stays in the folder";
        leaveAlone = true;
      }
    }
  }

  if (!JobFailed) {
    JobMessage = LogFilename ? u"File " + fileName + u" was successfully sent to printer "
                             : std::u16string(u"File was successfully sent to printer ");
    if (LogPrinter) JobMessage += printerName;
    // The spooler may still fail the jobs it accepted: their document is held until they have
    // completed, before the input file goes.
    std::erase_if(JobIds, [](int32_t id) { return id <= 0; });
    std::string why;
    if (!JobIds.empty() &&
        !Held->Hold(platform::CodePageToUtf8(tempPath), printerName, fileName, JobIds, &why)) {
      JobMessage = u"ERROR File " + fileName + u" was sent to printer " + printerName + u" (job " +
                   platform::Utf8ToUtf16(std::to_string(JobIds.front())) +
                   u"), but no copy of it can be kept until its printer completes it: " +
                   platform::Utf8ToUtf16(why) + u"; the file stays in the folder";
      JobFailed = true;
    } else {
      FinishPrintedJob(*this, filePath, fileName, tempPath, taken);
      if (JobIds.empty()) DeleteTemporaryFile(*this, tempPath);
    }
  } else if (testRun && !leaveAlone && TestFilePlaced &&
             platform::IdentityOf(platform::Utf16ToUtf8(filePath)) == TestFilePlaced) {
    // Only the file the test printout placed itself; a user's file of the folder stays.
    DeleteFailedTestFile(*this, filePath);
  }
  ReportJobOutcome(*this, filePath, fileName, testRun);
  return !JobFailed;
}
