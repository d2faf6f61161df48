/*
 * Reads TIFFs back through libtiff for the tests. ReadTiffPages walks every directory and records
 * each page's tags and, for 8-bit RGB, its centre pixel. TiffPixel moves to one page and returns a
 * single pixel. ColourNear compares colours channel by channel within a tolerance. Both readers
 * open through OpenForReading and close the handle they opened before they return or throw.
 */
#include "TiffPages.h"

#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

TIFF* OpenForReading(const std::string& path) {
#ifdef _WIN32
  // libtiff's Win32 build takes 8-bit names in the code page; the tests' paths are UTF-8.
  return TIFFOpenW(std::filesystem::path(reinterpret_cast<const char8_t*>(path.c_str())).c_str(),
                   "r");
#else
  return TIFFOpen(path.c_str(), "r");
#endif
}

}  // namespace

std::vector<TiffPage> ReadTiffPages(const std::string& path) {
  TIFF* tiff = OpenForReading(path);
  if (!tiff) throw std::runtime_error("cannot open " + path);
  std::vector<TiffPage> pages;
  // The first directory is current on open, and TIFFReadDirectory moves to the next one until none
  // is left.
  do {
    TiffPage page;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
    TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &page.dpiX);
    TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &page.dpiY);
    TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &page.resolutionUnit);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &page.bitsPerSample);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &page.samplesPerPixel);
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &page.compression);
    // The page-number tag carries two values, the page and the count; a tag that is absent leaves
    // the zero default.
    TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &page.pageNumber, &page.pageCount);
    std::vector<uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
    // Only 8-bit three-sample pages are decoded. Any other page keeps allRowsRead false and
    // centreColour 0.
    page.allRowsRead = page.samplesPerPixel == 3 && page.bitsPerSample == 8;
    // Every row is read, not just the middle one, so allRowsRead covers the whole page. The first
    // error ends the loop. A height of 5 gives centre row 2.
    for (uint32_t y = 0; page.allRowsRead && y < page.height; ++y) {
      if (TIFFReadScanline(tiff, row.data(), y, 0) < 0) {
        page.allRowsRead = false;
      } else if (y == page.height / 2) {
        const uint8_t* p = row.data() + static_cast<std::size_t>(page.width / 2) * 3;
        page.centreColour = (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
      }
    }
    pages.push_back(page);
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return pages;
}

bool ColourNear(uint32_t a, uint32_t b, int tolerance) {
  // Shifts 0, 8 and 16 take blue, green and red: 0x102030 and 0x182030 differ by 8 in red, which
  // passes the default tolerance.
  for (int shift = 0; shift <= 16; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}

uint32_t TiffPixel(const std::string& path, int page, uint32_t x, uint32_t y) {
  TIFF* tiff = OpenForReading(path);
  if (!tiff) throw std::runtime_error("cannot open " + path);
  std::vector<uint8_t> row;
  bool ok = TIFFSetDirectory(tiff, static_cast<tdir_t>(page)) == 1;
  if (ok) {
    row.resize(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
    // Rows are read in order: strips of several rows are decoded from their start.
    for (uint32_t r = 0; ok && r <= y; ++r) ok = TIFFReadScanline(tiff, row.data(), r, 0) == 1;
    // Column x needs bytes 3x to 3x + 2 of the row.
    ok = ok && (x + 1) * 3 <= row.size();
  }
  // Closed before any throw. The row lives in the vector, so it stays readable after the close.
  TIFFClose(tiff);
  if (!ok) throw std::runtime_error("cannot read a pixel of " + path);
  const uint8_t* p = row.data() + static_cast<std::size_t>(x) * 3;
  return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}
