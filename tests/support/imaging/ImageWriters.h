#pragma once
// Writers of small picture files for the tests and benchmarks, built on the standard libraries
// (libtiff, libjpeg, giflib) and, for Windows bitmaps, written byte by byte here; the decoders
// under test never write anything, so a fault in one cannot hide in the other.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "JpegWriter.h"

namespace fixtures {

// An RGB picture in memory: 0x00RRGGBB words, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A picture of w x h from a function of x and y.
Picture MakePicture(int w, int h, const std::function<uint32_t(int, int)>& colour);
// Colours with components 0 or 255 only (exact in every format), in a diagonal pattern.
Picture EightColourPattern(int w, int h);
// Black and white: blocks, stripes and single pixels, so runs of many lengths occur.
Picture BilevelPattern(int w, int h);

enum class BmpKind {
  k1Bit,
  k4Bit,
  k8Bit,
  k16Bit555,
  k16BitFields565,
  k24Bit,
  k32Bit,
  k32BitFields,
  kRle8,
  kRle4,
  k24BitTopDown,
  k24BitCoreHeader,
  k32BitV5Header
};
std::string BmpBytes(const Picture& picture, BmpKind kind);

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

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// Appends a little-endian 16- or 32-bit value, as Windows bitmaps and GIF files hold them.
void Put16(std::string& s, uint32_t v);
void Put32(std::string& s, uint32_t v);
std::string ReadFile(const std::filesystem::path& path);

}  // namespace fixtures
