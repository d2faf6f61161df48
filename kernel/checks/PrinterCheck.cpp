#include "checks/PrinterCheck.h"

#include <algorithm>

#include "kernel/JobOutcome.h"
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

JobOutcome CheckJobPrinter(C_Kernel& kernel, const std::u16string& printerName) {
  const std::string name = platform::Utf16ToUtf8(printerName);
  // The spooler finds a printer whatever the letter case of its name ...
  const std::optional<platform::Error> failure =
      kernel.PrintSpooler() ? platform::ErrorOf(kernel.PrintSpooler()->OpenPrinter(
                                  name, platform::PrinterAccess::Normal))
                            : platform::Error{platform::ErrorCode::Other, 0, {}};
  if (failure) {
    std::u16string text = u"ERROR The target printer " + printerName + u" is currently not defined";
    // A printer the spooler does not know needs no more words; a spooler out of reach does.
    if (failure->code != platform::ErrorCode::PrinterNotFound) text += SpoolerErrorReason(*failure);
    return JobOutcome::PrinterFailure(std::move(text));
  }
  // ... but the channel must name it exactly as the printer list does. The printer object's
  // list: the first exact match becomes its printer, which the bitmap path draws on.
  platform::CanvasPrinter& printer = kernel.Printer();
  const std::vector<std::string>& names = printer.Printers();
  auto match = std::find(names.begin(), names.end(), name);
  if (match != names.end()) {
    printer.SetPrinterIndex(static_cast<int>(match - names.begin()));
    return JobOutcome::Done();
  }
  if (names.empty())
    return JobOutcome::PrinterFailure(u"ERROR No printers installed on this system");
  return JobOutcome::PrinterFailure(u"ERROR The target printer " + printerName +
                                    u" is currently not defined.");
}
