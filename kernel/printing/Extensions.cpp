/*
 * Picks how a file prints from its upper-cased extension: the PDF list first, then the graphics
 * list, otherwise raw.
 */
#include "printing/Extensions.h"

#include <string>

#include "platform/FileName.h"

bool HasExtension(std::string_view list, std::string_view fileName) {
  const std::string ext = platform::UpperExtensionOf(fileName);
  // An empty extension would be found at position 0 of any list, and a lone dot in every list.
  if (ext.size() < 2) return false;
  return list.find(ext) != std::string_view::npos;
}

PrintPath ChoosePrintPath(std::string_view fileName) {
  if (HasExtension(kPdfExtensions, fileName)) return PrintPath::Pdf;
  if (HasExtension(kGraphicsExtensions, fileName)) return PrintPath::Bitmap;
  return PrintPath::Raw;
}
