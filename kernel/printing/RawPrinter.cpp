#include <vector>

#include "KernelState.h"
#include "checks/PrinterCheck.h"
#include "kernel/JobOutcome.h"
#include "kernel/Kernel.h"
#include "platform/Files.h"
#include "platform/Path.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "printing/ControlSequence.h"

namespace {

constexpr std::size_t kDataBufferSize = 10000;
constexpr int kSequenceLimit = 128;

}  // namespace

JobOutcome C_Kernel::PrintRawFile(const platform::Path& filePath, const std::u16string& printerName,
                                  const std::u16string&) {
  KernelState& st = *state_;
  platform::Result<platform::File> opened =
      platform::File::Open(filePath.Native(), platform::File::Mode::ReadWriteExisting);
  if (!opened) return JobOutcome::FileFailure(u"ERROR Temporary print file couldn't be opened");
  platform::File& file = *opened;
  std::vector<char> data(kDataBufferSize);
  const std::string printer8 = platform::Utf16ToUtf8(printerName);

  JobOutcome outcome;
  while (st.JobCopies > 0 && !outcome.Failed() && !StopRequested()) {
    const std::string start =
        ExpandControlSequence(st.CurrentChannel.StartSequence.Get(), kSequenceLimit);
    const std::string stop =
        ExpandControlSequence(st.CurrentChannel.StopSequence.Get(), kSequenceLimit);
    // A copy without a single byte has nothing to print; the spooler would hold such a job
    // forever and the file would stop its channel, so it is counted without a document.
    const platform::Result<uint64_t> size = file.Size();
    if (size && *size == 0 && start.empty() && stop.empty()) {
      --st.JobCopies;
      continue;
    }
    --st.JobCopies;
    platform::SpoolerError error;
    std::unique_ptr<platform::Printer> printer =
        st.PrintSpooler
            ? st.PrintSpooler->OpenPrinter(printer8, platform::PrinterAccess::Normal, &error)
            : nullptr;
    if (!printer) {
      outcome = JobOutcome::PrinterFailure(u"ERROR while opening the API-printer " + printerName +
                                           SpoolerErrorReason(error));
      break;
    }
    std::unique_ptr<platform::Document> document =
        printer->StartDocument("Spoolwatch File", platform::DocumentFormat::Raw, &error);
    if (!document) {
      outcome = JobOutcome::PrinterFailure(u"ERROR Couldn't start binary file API-printing on " +
                                           printerName + SpoolerErrorReason(error));
      break;
    }
    bool written =
        (start.empty() || document->Write(start.data(), start.size())) && file.SeekToStart().ok();
    while (written) {
      const platform::Result<std::size_t> n = file.Read(data.data(), data.size());
      if (!n || (*n > 0 && !document->Write(data.data(), *n))) written = false;
      if (!n || *n != kDataBufferSize) break;
    }
    written =
        written && (stop.empty() || document->Write(stop.data(), stop.size())) && document->End();
    if (!written) {
      outcome = JobOutcome::PrinterFailure(u"ERROR while binary file API-printing on " +
                                           printerName + SpoolerErrorReason(document->Error()));
      // The spooler discards the partial copy.
      document->Abort();
      break;
    }
    st.JobIds.push_back(document->JobId());
  }
  file.Close();
  st.JobFileHandle = 0;
  return outcome;
}
