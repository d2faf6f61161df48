/*
 * Normalises a folder path and runs the setup window's checks on it through the kernel, creating
 * the folder tree when the kernel's first access check returns 0.
 */
#include "shell/InputFolderCheck.h"

#include <filesystem>

#include "kernel/FolderPath.h"
#include "kernel/Kernel.h"
#include "platform/FileTransfer.h"
#include "platform/Text.h"

namespace {

// Makes the folder and every missing parent; false when one cannot be made.
bool MakeFolderTree(const std::filesystem::path& folder) {
  // Walks the path part by part: "/a/b" asks for "/", "/a" and "/a/b", so every missing level is
  // made with shared access, stopping at the first level that cannot be made.
  std::filesystem::path made;
  for (const auto& part : folder) {
    made /= part;
    if (!platform::MakeFolderIfMissing(made.string(), platform::FolderAccess::Shared)) return false;
  }
  return true;
}

}  // namespace

std::string AbsoluteFolder(const std::string& folder) {
  // For "in/../out/" in "/home/u" this yields "/home/u/out"; lexically_normal keeps a trailing
  // separator, which the loop strips, but never the single "/" of the root.
  std::string absolute = std::filesystem::absolute(folder).lexically_normal().string();
  while (absolute.size() > 1 && absolute.back() == '/') absolute.pop_back();
  return absolute;
}

InputFolderVerdict CheckInputFolder(C_Kernel& kernel, const std::string& folder) {
  InputFolderVerdict verdict;
  const std::string absolute = AbsoluteFolder(folder);
  verdict.folder = absolute;
  const std::u16string text = platform::Utf8ToUtf16(absolute);
  if (IsRefusedScanFolder(text + u'/')) {
    verdict.refusal = "Print file pickup from a root folder is not allowed! (" + absolute + ")";
    return verdict;
  }
  // A result of 0 leads to making the tree; the access is then read again and that result alone
  // decides, so a failed creation ends in the refusal below.
  if (kernel.CheckFolderAccess(text) == 0) MakeFolderTree(absolute);
  if (kernel.CheckFolderAccess(text) < 2) {
    verdict.refusal = "Folder access privileges not sufficient! (" + absolute + ")";
    return verdict;
  }
  verdict.holdsFiles = !kernel.IsFolderEmpty(text);
  return verdict;
}
