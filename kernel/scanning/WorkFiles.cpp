// The work files of print jobs in Temp ("printfile" plus an extension, the PDF engines'
// "pdftemp" pictures) belong to the job in progress only. A job that failed, or a process that
// was killed, leaves them behind; they are removed when scanning starts and when it stops, so a
// clean stop leaves Temp empty. Sub-folders (such as the copies of sent documents) are not
// touched.
#include "scanning/WorkFiles.h"

#include <string>
#include <vector>

#include "KernelState.h"
#include "kernel/Kernel.h"
#include "platform/Directory.h"
#include "platform/Files.h"
#include "platform/Text.h"

void RemoveWorkFiles(const C_Kernel& kernel) {
  const std::string folder = platform::CodePageToUtf8(StateOf(kernel).AppDirectory + "Temp");
  std::vector<std::string> names;
  if (auto listing = platform::RegularFileListing::Open(folder)) {
    std::string name;
    while (listing->Next(name)) {
      if (name.rfind("printfile", 0) == 0 || name.rfind("pdftemp", 0) == 0) names.push_back(name);
    }
  }
  for (const std::string& name : names) {
    if (!platform::RemoveFile(folder + "/" + name)) {
      kernel.Report(u"ERROR The work file " + platform::Utf8ToUtf16(folder + "/" + name) +
                    u" couldn't be deleted");
    }
  }
}
