#pragma once
// Pictures in memory and the files written from them on the standard library alone (Windows
// bitmaps byte by byte), so that test programs of every platform share them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// Appends a little-endian 16- or 32-bit value, as Windows bitmaps and GIF files hold them.
void Put16(std::string& s, uint32_t v);
void Put32(std::string& s, uint32_t v);
std::string ReadFile(const std::filesystem::path& path);

// The distinct colours of a picture in their first order; throws when there are more than max.
std::vector<uint32_t> PaletteOf(const Picture& p, std::size_t max);
// A colour's place in such a palette (0 when it is not there).
uint8_t IndexOf(const std::vector<uint32_t>& palette, uint32_t c);

}  // namespace fixtures
