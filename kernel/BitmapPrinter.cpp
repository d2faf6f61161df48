#include "Kernel.h"

// The bitmap path is not built yet: a graphics job fails and its file stays in the folder.
bool C_Kernel::PrintBitmapFile(const std::string&, int32_t, const std::u16string&) {
  if (JobFailed) return false;
  JobFailed = true;
  JobMessage = u"ERROR Bitmap printing is not available in this build";
  return false;
}

void C_Kernel::LoadWatermark() {}
