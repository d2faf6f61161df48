#include "printing/TempFolder.h"

#include <memory>

#include "KernelState.h"
#include "kernel/Kernel.h"
#include "platform/Directory.h"
#include "platform/FileTransfer.h"
#include "platform/Files.h"
#include "platform/NewFile.h"
#include "platform/Text.h"

namespace {

std::string TempFolderOf(const C_Kernel& kernel) {
  return platform::CodePageToUtf8(StateOf(kernel).AppDirectory + "Temp");
}

}  // namespace

bool C_Kernel::EnsureTempFolder() {
  const std::string folder = TempFolderOf(*this);
  int error = 0;
  if (platform::MakeFolderIfMissing(folder, &error)) return true;
  Report(u"ERROR Couldn't create the folder for temporary print files " +
         platform::Utf8ToUtf16(folder) + u": " + platform::Utf8ToUtf16(platform::ErrorText(error)));
  return false;
}

void RemoveTempLeftovers(const C_Kernel& kernel) {
  const std::string folder = TempFolderOf(kernel);
  auto listing = platform::RegularFileListing::Open(folder);
  if (!listing) return;
  std::string name;
  while (listing->Next(name)) {
    if (platform::IsTemporaryName(name)) platform::RemoveFile(folder + "/" + name);
  }
}
