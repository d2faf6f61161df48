#include <optional>
#include <vector>

#include "checks/PrinterCheck.h"
#include "kernel/Kernel.h"
#include "platform/Files.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "printing/ControlSequence.h"

namespace {

constexpr std::size_t kDataBufferSize = 10000;
constexpr int kSequenceLimit = 128;

}  // namespace

bool C_Kernel::PrintRawFile(const std::string& filePath, const std::u16string& printerName,
                            const std::u16string&) {
  if (JobFailed) return false;
  platform::Result<platform::File> opened = platform::File::Open(
      platform::CodePageToUtf8(filePath), platform::File::Mode::ReadWriteExisting);
  if (!opened) {
    JobMessage = u"ERROR Temporary print file couldn't be opened";
    JobFailed = true;
    return false;
  }
  platform::File& file = *opened;
  std::vector<char> data(kDataBufferSize);
  const std::string printer8 = platform::Utf16ToUtf8(printerName);

  while (JobCopies > 0 && !JobFailed && !StopRequested()) {
    const std::string start =
        ExpandControlSequence(CurrentChannel.StartSequence.Get(), kSequenceLimit);
    const std::string stop =
        ExpandControlSequence(CurrentChannel.StopSequence.Get(), kSequenceLimit);
    // A copy without a single byte has nothing to print; the spooler would hold such a job
    // forever and the file would stop its channel, so it is counted without a document.
    const platform::Result<uint64_t> size = file.Size();
    if (size && *size == 0 && start.empty() && stop.empty()) {
      --JobCopies;
      continue;
    }
    platform::Result<std::unique_ptr<platform::Printer>> printer =
        PrintSpooler ? PrintSpooler->OpenPrinter(printer8, platform::PrinterAccess::Normal)
                     : platform::Error{platform::ErrorCode::Other, 0, {}};
    if (!printer) {
      JobFailed = true;
      JobMessage = u"ERROR while opening the API-printer " + printerName +
                   SpoolerErrorReason(printer.error());
      --JobCopies;
      break;
    }
    platform::Result<std::unique_ptr<platform::Document>> started =
        (*printer)->StartDocument("Spoolwatch File", platform::DocumentFormat::Raw);
    if (!started) {
      JobFailed = true;
      JobMessage = u"ERROR Couldn't start binary file API-printing on " + printerName +
                   SpoolerErrorReason(started.error());
      --JobCopies;
      break;
    }
    platform::Document* document = started->get();
    // The document's first failure is the reason told.
    std::optional<platform::Error> sendError;
    const auto sent = [&sendError](const platform::Result<void>& result) {
      if (!result && !sendError) sendError = result.error();
      return result.ok();
    };
    if (!start.empty() && !sent(document->Write(start.data(), start.size()))) JobFailed = true;
    if (!file.SeekToStart()) JobFailed = true;
    for (;;) {
      if (JobFailed) break;
      const platform::Result<std::size_t> n = file.Read(data.data(), data.size());
      if (!n) {
        JobFailed = true;
        break;
      }
      if (*n > 0 && !sent(document->Write(data.data(), *n))) JobFailed = true;
      if (*n != kDataBufferSize) break;
    }
    if (!JobFailed && !stop.empty() && !sent(document->Write(stop.data(), stop.size())))
      JobFailed = true;
    if (!JobFailed && !sent(document->End())) JobFailed = true;
    if (!JobFailed) JobIds.push_back(document->JobId());
    if (JobFailed) {
      JobMessage = u"ERROR while binary file API-printing on " + printerName +
                   (sendError ? SpoolerErrorReason(*sendError) : std::u16string());
      // The spooler discards the partial copy.
      document->Abort();
    }
    --JobCopies;
  }
  file.Close();
  JobFileHandle = 0;
  return !JobFailed;
}
