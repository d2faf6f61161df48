#include "TiffPages.h"

#include <tiffio.h>

#include <cstdlib>
#include <stdexcept>

std::vector<TiffPage> ReadTiffPages(const std::string& path) {
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) throw std::runtime_error("cannot open " + path);
  std::vector<TiffPage> pages;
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
    TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &page.pageNumber, &page.pageCount);
    std::vector<uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tiff)));
    page.allRowsRead = page.samplesPerPixel == 3 && page.bitsPerSample == 8;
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
  for (int shift = 0; shift <= 16; shift += 8) {
    const int ca = static_cast<int>((a >> shift) & 0xFF);
    const int cb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}
