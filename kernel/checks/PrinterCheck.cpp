#include "checks/PrinterCheck.h"

#include <algorithm>

#include "kernel/Kernel.h"
#include "platform/PrinterCanvas.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

std::u16string SpoolerErrorReason(const platform::Error& error) {
  const std::u16string text = platform::Utf8ToUtf16(error.text);
  if (error.code == platform::ErrorCode::Refused)
    return u": the printer queue does not accept jobs (" + text + u")";
  return text.empty() ? std::u16string() : u": " + text;
}

bool CheckJobPrinter(C_Kernel& kernel, const std::u16string& printerName) {
  const std::string name = platform::Utf16ToUtf8(printerName);
  // The spooler finds a printer whatever the letter case of its name ...
  const std::optional<platform::Error> failure =
      kernel.PrintSpooler ? platform::ErrorOf(kernel.PrintSpooler->OpenPrinter(
                                name, platform::PrinterAccess::Normal))
                          : platform::Error{platform::ErrorCode::Other, 0, {}};
  if (failure) {
    kernel.JobFailed = true;
    kernel.JobMessage = u"ERROR The target printer " + printerName + u" is currently not defined";
    // A printer the spooler does not know needs no more words; a spooler out of reach does.
    if (failure->code != platform::ErrorCode::PrinterNotFound)
      kernel.JobMessage += SpoolerErrorReason(*failure);
    return false;
  }
  // ... but the channel must name it exactly as the printer list does.
  kernel.JobFailed = true;
  kernel.JobMessage = u"ERROR No printers installed on this system";
  // The printer object's list: the first exact match becomes its printer, which the bitmap
  // path draws on.
  const std::vector<std::string>& names = kernel.Printer->Printers();
  auto match = std::find(names.begin(), names.end(), name);
  if (match != names.end()) {
    kernel.Printer->SetPrinterIndex(static_cast<int>(match - names.begin()));
    kernel.JobFailed = false;
    kernel.JobMessage.clear();
    return true;
  }
  if (!names.empty()) {
    kernel.JobMessage = u"ERROR The target printer " + printerName + u" is currently not defined.";
  }
  return false;
}
