#pragma once
// Reading back a TIFF through libtiff, the reader the bitmap printer uses.
#include <cstdint>
#include <string>
#include <vector>

struct TiffPage {
  uint32_t width = 0;
  uint32_t height = 0;
  float dpiX = 0;
  float dpiY = 0;
  uint16_t resolutionUnit = 0;
  uint16_t bitsPerSample = 0;
  uint16_t samplesPerPixel = 0;
  uint16_t compression = 0;
  uint16_t pageNumber = 0;
  uint16_t pageCount = 0;
  uint32_t centreColour = 0;  // 0xRRGGBB of the pixel in the middle of the page
  bool allRowsRead = false;   // every row decoded without an error
};

// Every page of the file; throws when the file cannot be opened.
std::vector<TiffPage> ReadTiffPages(const std::string& path);

// True when two colours differ by at most tolerance in every channel.
bool ColourNear(uint32_t a, uint32_t b, int tolerance = 8);

// The colour (0xRRGGBB) of one pixel of a page (0-based) of an 8-bit RGB TIFF.
uint32_t TiffPixel(const std::string& path, int page, uint32_t x, uint32_t y);
