#include "kernel/FolderPath.h"

std::u16string StripTrailingBackslash(std::u16string_view path) {
  std::u16string text(path);
  if (text.size() > 1 && text.back() == u'/') text.pop_back();
  return text;
}

bool IsRefusedScanFolder(std::u16string_view folder) {
  // "/" with its separator gives "//"; the shortest scanned folder is "/a/".
  if (folder.size() < 3) return true;
  return folder.find_first_not_of(u'/') == std::u16string_view::npos;
}
