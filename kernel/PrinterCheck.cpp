#include "PrinterCheck.h"

#include <algorithm>

#include "Kernel.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

bool CheckJobPrinter(C_Kernel& kernel, const std::u16string& printerName) {
  const std::string name = platform::Utf16ToUtf8(printerName);
  // The spooler finds a printer whatever the letter case of its name ...
  if (!kernel.PrintSpooler ||
      !kernel.PrintSpooler->OpenPrinter(name, platform::PrinterAccess::Normal)) {
    kernel.JobFailed = true;
    kernel.JobMessage = u"ERROR The target printer " + printerName + u" is currently not defined";
    return false;
  }
  // ... but the channel must name it exactly as the printer list does.
  kernel.JobFailed = true;
  kernel.JobMessage = u"ERROR No printers installed on this system";
  std::vector<std::string> names =
      kernel.PrintSpooler->PrinterNames().value_or(std::vector<std::string>());
  if (std::find(names.begin(), names.end(), name) != names.end()) {
    kernel.JobFailed = false;
    kernel.JobMessage.clear();
    return true;
  }
  if (!names.empty()) {
    kernel.JobMessage = u"ERROR The target printer " + printerName + u" is currently not defined.";
  }
  return false;
}
