#pragma once
// Looking into a printed PDF with poppler's command-line tools: page count, the text of a page,
// and the colour of a rendered page at a point.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pdfprobe {

int PageCount(const std::filesystem::path& pdf);
// pdftotext of one page (1-based).
std::string PageText(const std::filesystem::path& pdf, int page);

// One page rendered at `dpi`, RGB.
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  // 0x00RRGGBB at a pixel.
  uint32_t At(int x, int y) const;
  // Number of pixels in the rectangle whose brightness is below `level` (0..255).
  int DarkPixels(int left, int top, int right, int bottom, int level = 128) const;
};
Raster Render(const std::filesystem::path& pdf, int page, int dpi);

// What is wrong with a document's cross-reference table, read as a strict reader reads it (no
// repair): empty when the last "startxref" names the table and every entry in use points at the
// start of its object.
std::string CrossReferenceFault(const std::string& pdf);

}  // namespace pdfprobe
