#include "Kernel.h"

// The spooler layer is not built yet: a raw job fails and its file stays in the folder.
bool C_Kernel::PrintRawFile(const std::string&, const std::u16string&, const std::u16string&) {
  if (JobFailed) return false;
  JobFailed = true;
  JobMessage = u"ERROR Raw printing is not available in this build";
  return false;
}
