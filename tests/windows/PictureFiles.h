#pragma once
// Picture files for the Windows tests that the shared fixtures write with libraries Windows does
// not have (TIFF, GIF, raw G3 fax), written byte by byte here, so that the decoders under test
// never write what they then read.
#include <cstdint>
#include <string>
#include <vector>

#include "Pictures.h"

namespace winpictures {

using fixtures::Picture;

// A Windows bitmap whose header claims width x height 24-bit pixels, followed by a few bytes only.
std::string BmpHeaderClaiming(int32_t width, int32_t height);

struct TiffPage {
  Picture picture;
  uint32_t resolutionX = 0;  // 0: no resolution tags
  uint32_t resolutionY = 0;
  uint16_t unit = 2;  // 2 inch, 3 centimetre
};
// Uncompressed RGB pages, little-endian.
std::string TiffBytes(const std::vector<TiffPage>& pages);
// A TIFF page of a few pixels whose size tags claim width x height.
std::string TiffClaiming(uint32_t width, uint32_t height);

// A picture of up to 256 colours (taken from its pixels) on a logical screen of screenWidth x
// screenHeight at (left, top); the colour `transparent` (when not -1) is the transparent one.
std::string GifBytes(const Picture& frame, int screenWidth, int screenHeight, int left, int top,
                     int64_t transparent = -1);

// Raw one-dimensional G3 fax data (Modified Huffman, EOL before each line, most significant bit
// first) of 1728-pixel lines: `blackLines` lines black from column 64 to 127, then `whiteLines`
// white lines.
std::string RawG3Bytes(int blackLines, int whiteLines);

}  // namespace winpictures
