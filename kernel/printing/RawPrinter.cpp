/*
 * Sends a job's file to a printer as raw spooler documents, one for each remaining copy, each
 * framed by the channel's start and stop control sequences. The file is the job's registered copy
 * when there is one, otherwise it is opened by path; each copy rewinds it and streams it in
 * fixed-size chunks. Each document that ends well adds its job id and identity to the kernel
 * state. The first failure, or a stop request, ends the loop, and the failure is returned as the
 * outcome.
 */
#include <optional>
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
#include "printing/JobCopy.h"

namespace {

// Chunk size for streaming; a read that returns fewer bytes than this is taken as the end of the
// file.
constexpr std::size_t kDataBufferSize = 10000;
// Passed to ExpandControlSequence as the limit for both the start and stop sequences.
constexpr int kSequenceLimit = 128;

}  // namespace

JobOutcome C_Kernel::PrintRawFile(const platform::Path& filePath, const std::u16string& printerName,
                                  const std::u16string&) {
  KernelState& st = *state_;
  // The job's copy is read through the descriptor it was written with; another file by its name.
  platform::File* copy = JobCopyOf(st, filePath);
  // With a job copy, opened holds only a default File and so always succeeds; the error path below
  // applies only to the file opened by name.
  platform::Result<platform::File> opened =
      copy ? platform::Result<platform::File>(platform::File())
           : platform::File::Open(filePath.Native(), platform::File::Mode::ReadWriteExisting);
  if (!opened) return JobOutcome::FileFailure(u"ERROR Temporary print file couldn't be opened");
  platform::File& file = copy ? *copy : *opened;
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
    // The copy is counted before any spooler work, so a copy that fails is not tried again; the
    // loop breaks on that failure anyway.
    --st.JobCopies;
    platform::Result<std::unique_ptr<platform::Printer>> printer =
        st.PrintSpooler ? st.PrintSpooler->OpenPrinter(printer8, platform::PrinterAccess::Normal)
                        : platform::Error{platform::ErrorCode::Other, 0, {}};
    if (!printer) {
      outcome = JobOutcome::PrinterFailure(u"ERROR while opening the API-printer " + printerName +
                                           SpoolerErrorReason(printer.error()));
      break;
    }
    platform::Result<std::unique_ptr<platform::Document>> started =
        (*printer)->StartDocument("Spoolwatch File", platform::DocumentFormat::Raw);
    if (!started) {
      outcome = JobOutcome::PrinterFailure(u"ERROR Couldn't start binary file API-printing on " +
                                           printerName + SpoolerErrorReason(started.error()));
      break;
    }
    platform::Document* document = started->get();
    // The document's first failure is the reason told.
    std::optional<platform::Error> sendError;
    const auto sent = [&sendError](const platform::Result<void>& result) {
      if (!result && !sendError) sendError = result.error();
      return result.ok();
    };
    // Rewinding is needed for every copy because the previous copy's read loop left the position
    // at the end of the file.
    bool written = (start.empty() || sent(document->Write(start.data(), start.size()))) &&
                   file.SeekToStart().ok();
    while (written) {
      const platform::Result<std::size_t> n = file.Read(data.data(), data.size());
      if (!n || (*n > 0 && !sent(document->Write(data.data(), *n)))) written = false;
      // For example, 25000 bytes are read as 10000, 10000 and 5000, and the short read stops the
      // loop; exactly 20000 bytes needs a third read that returns 0 and writes nothing.
      if (!n || *n != kDataBufferSize) break;
    }
    written = written && (stop.empty() || sent(document->Write(stop.data(), stop.size()))) &&
              sent(document->End());
    if (!written) {
      outcome = JobOutcome::PrinterFailure(
          u"ERROR while binary file API-printing on " + printerName +
          (sendError ? SpoolerErrorReason(*sendError) : std::u16string()));
      // The spooler discards the partial copy.
      document->Abort();
      break;
    }
    st.JobIds.push_back(document->JobId());
    st.JobIdentities.push_back({document->Identity().uuid, document->Identity().createdAt});
  }
  // This closes only a file opened here; with a job copy, opened is the default File and the copy
  // itself stays open.
  opened->Close();
  st.JobFileHandle = 0;
  return outcome;
}
