#include "PrinterCheck.h"

#include "Kernel.h"

// The spooler layer is not built yet: no printer can be found, so every job fails and its file
// stays in the folder.
bool CheckJobPrinter(C_Kernel& kernel, const std::u16string& printerName) {
  kernel.JobFailed = true;
  kernel.JobMessage = u"ERROR The target printer " + printerName + u" is currently not defined";
  return false;
}
