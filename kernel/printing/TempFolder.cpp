/*
 * Manages the application folder's Temp subfolder. It finds the folder's path and creates it
 * owner-only. Before scanning starts, it checks that both Temp and the application folder are
 * private. It also clears leftover work files and temporary files from Temp.
 */
#include "printing/TempFolder.h"

#include <string>
#include <vector>

#include "KernelState.h"
#include "kernel/Kernel.h"
#include "platform/Directory.h"
#include "platform/FileTransfer.h"
#include "platform/Files.h"
#include "platform/FolderRights.h"
#include "platform/NewFile.h"
#include "platform/Path.h"
#include "platform/Text.h"

std::string TempFolderOf(const C_Kernel& kernel) {
  return (StateOf(kernel).AppFolder() / "Temp").Native();
}

bool C_Kernel::EnsureTempFolder() {
  const std::string folder = TempFolderOf(*this);
  const platform::Result<void> made =
      platform::MakeFolderIfMissing(folder, platform::FolderAccess::OwnerOnly);
  if (made) return true;
  Report(u"ERROR Couldn't create the folder for temporary print files " +
         platform::Utf8ToUtf16(folder) + u": " + platform::Utf8ToUtf16(made.error().text));
  return false;
}

bool WorkFoldersArePrivate(C_Kernel& kernel) {
  // Every refusal reports the check's text and makes the whole function return false.
  const auto refuse = [&kernel](const platform::Error& error) {
    kernel.Report(u"ERROR Print channel scanning not started: " +
                  platform::Utf8ToUtf16(error.text) +
                  u" (only the user the program runs as, or root, may change it)");
    return false;
  };
  // The application folder is checked before Temp is made, so Temp is created only inside a folder
  // that passed the check.
  if (const platform::Result<void> app =
          platform::CheckPrivateFolder(StateOf(kernel).AppFolder().Native());
      !app)
    return refuse(app.error());
  if (!kernel.EnsureTempFolder()) return false;
  if (const platform::Result<void> temp = platform::CheckPrivateFolder(TempFolderOf(kernel)); !temp)
    return refuse(temp.error());
  return true;
}

void RemoveTempLeftovers(const C_Kernel& kernel) {
  const std::string folder = TempFolderOf(kernel);
  std::vector<std::string> workFiles;
  if (platform::Result<platform::RegularFileListing> listing =
          platform::RegularFileListing::Open(folder)) {
    std::string name;
    while (listing->Next(name)) {
      // rfind at position 0 is a prefix test: "printfile.ps" matches, "oldprintfile" does not.
      if (name.rfind("printfile", 0) == 0 || name.rfind("pdftemp", 0) == 0) {
        // Work files are gathered here and removed only after the listing has ended, with a report
        // for each one that fails; temporary copies are removed on the spot, and failures there
        // are not reported.
        workFiles.push_back(name);
      } else if (platform::IsTemporaryName(name)) {
        // A cut-short copy holds nothing anyone waits for; one that stays goes next time.
        (void)platform::RemoveFile(folder + "/" + name);
      }
    }
  }
  for (const std::string& name : workFiles) {
    if (!platform::RemoveFile(folder + "/" + name)) {
      kernel.Report(u"ERROR The work file " + platform::Utf8ToUtf16(folder + "/" + name) +
                    u" couldn't be deleted");
    }
  }
}
