#pragma once
// An open libtiff file and the page reader shared by the file and memory loaders.
#include <memory>
#include <string>

#include <tiffio.h>

#include "platform/Bitmap.h"

namespace platform {

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Opens a TIFF file for reading; libtiff's first error lands in `error`, which must outlive the
// handle.
TiffHandle OpenTiffFile(const std::string& path, std::string& error);

// Decodes one page (0-based), reduced to neededSide (ReductionFor), and gives the page count;
// dpiX/dpiY from the page's tags.
Result<int> ReadTiffPage(TIFF* tif, std::string& error, int pageIndex, Bitmap& into, int& dpiX,
                         int& dpiY, int64_t maxPixels, int neededSide = 0,
                         bool ownConversion = false);

}  // namespace platform
