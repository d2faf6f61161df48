#pragma once
// Writers of small picture files for the tests and benchmarks, built on the standard libraries
// (libtiff, libjpeg, giflib), and for Windows bitmaps written byte by byte (Pictures.h); the
// decoders under test never write anything, so a fault in one cannot hide in the other.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "JpegWriter.h"
#include "Pictures.h"

namespace fixtures {

struct TiffPage {
  Picture picture;
  uint16_t compression = 1;  // COMPRESSION_*
  bool bilevel = false;      // 1 bit per pixel, black = 1 (min-is-white)
  bool tiled = false;
  float resolutionX = 0;  // 0: no resolution tags
  float resolutionY = 0;
  uint16_t unit = 2;  // RESUNIT_INCH
  uint32_t group3Options = 0;
  uint16_t fillOrder = 1;
  bool grey = false;         // 8-bit min-is-black, the red channel of the picture
  uint16_t predictor = 1;    // PREDICTOR_*
  bool oneStrip = false;     // the whole page in one strip (fax pages always are)
  uint16_t orientation = 1;  // ORIENTATION_*: how the stored rows are shown
  bool blackIsZero = false;  // bilevel: black = 0 (min-is-black) instead
};
void WriteTiff(const std::filesystem::path& path, const std::vector<TiffPage>& pages);

// Raw G3 fax data as a fax program stores it: the strip libtiff's encoder writes, without the
// TIFF around it.
std::string RawG3Bytes(const Picture& bilevel, bool twoD, bool lsbFirst);

std::string JpegBytes(const Picture& picture, int quality = 95);
std::string GifBytes(const Picture& picture, bool interlaced, int transparentIndex = -1);

}  // namespace fixtures
