#include "printing/Extensions.h"

#include <string>

bool HasExtension(std::string_view list, std::string_view fileName) {
  // The extension belongs to the last path element: a dot in a folder name is no extension.
  std::size_t slash = fileName.rfind('/');
  std::string_view name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(name.substr(dot));
  if (ext.size() < 2) return false;
  // The lists hold ASCII only, so ASCII upper-casing decides every match.
  for (char& c : ext) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return list.find(ext) != std::string_view::npos;
}

PrintPath ChoosePrintPath(std::string_view fileName) {
  if (HasExtension(kPdfExtensions, fileName)) return PrintPath::Pdf;
  if (HasExtension(kGraphicsExtensions, fileName)) return PrintPath::Bitmap;
  return PrintPath::Raw;
}
