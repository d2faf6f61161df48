#include "Kernel.h"

// The PDF engines are not built yet: a PDF job fails and its file stays in the folder.
void C_Kernel::InitPdfModule() {}

void C_Kernel::ShutdownPdfModule() {}

bool C_Kernel::PrintPdfFile(const std::u16string&, const std::u16string&, const std::u16string&) {
  if (JobFailed) return false;
  JobFailed = true;
  JobMessage = u"ERROR PDF printing is not available in this build";
  return false;
}
