#pragma once
// PDF to TIFF conversions: all pages into one multi-page file, or one page into a file of its own.
#include <cstddef>
#include <functional>
#include <string>

namespace pdfrender {

class PdfDocument;
class PageRenderer;

struct ConversionOptions {
  double dpi = 300;
  // Render threads; each holds one page's pixels and code at a time.
  int threads = 2;
  // MuPDF's cache of decoded images and fonts: bounded, so that the footprint stays small.
  std::size_t storeBytes = 4u << 20;
  // When set, the file is under tiffPath from the start and grows page by page, so that a reader
  // can print the first pages while the later ones are rendered: called once with 0 pages written
  // before the first page, then after each page is complete in the file (pages in order). False
  // stops the conversion, which then fails.
  std::function<bool(int pagesWritten, int pageCount)> pagesWritten;
};

// Writes every page of the PDF at pdfPath into one TIFF at tiffPath (UTF-8 paths). A file already
// under tiffPath is removed first, so that a failure never leaves an older file behind; on
// failure no file exists under tiffPath and error says why. Without options.pagesWritten, the file
// appears under tiffPath only when it is complete.
bool ConvertToMultipageTiff(const std::string& pdfPath, const std::string& tiffPath,
                            const ConversionOptions& options, std::string* error);

// Writes one page (0-based) of an open document into its own TIFF at tiffPath, with the same
// guarantees.
bool WritePageTiff(PageRenderer& renderer, int pageIndex, double dpi, const std::string& tiffPath,
                   std::string* error);

}  // namespace pdfrender
