#include "PageEncoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace pdfrender {
namespace {

// Measured on 300-dpi pages: level 1 compresses a photograph (after prediction) to within 5 % of
// level 3 at two thirds of the time. On text pages level 6 is a third smaller than level 1 at
// twice the time; level 7 gains a seventh more at nearly twice the time again, and the levels
// above cost four to fifty times as much.
constexpr int kPictureLevel = 1;
constexpr int kDrawingLevel = 6;

// Each sample minus the same sample of the pixel before it, from the end of the row backwards so
// that every difference is taken from the original values.
void TakeHorizontalDifferences(uint8_t* pixels, int width, int height, int samples) {
  const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(samples);
  const std::size_t step = static_cast<std::size_t>(samples);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = pixels + rowBytes * static_cast<std::size_t>(y);
    for (std::size_t i = rowBytes; i-- > step;)
      row[i] = static_cast<uint8_t>(row[i] - row[i - step]);
  }
}

}  // namespace

bool PackNeutralGrey(uint8_t* rgb, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const uint8_t* p = rgb + 3 * i;
    if (p[0] != p[1] || p[0] != p[2]) return false;
  }
  for (std::size_t i = 0; i < pixels; ++i) rgb[i] = rgb[3 * i];
  return true;
}

bool PackBlackAndWhite(uint8_t* grey, int width, int height) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (std::size_t i = 0; i < count; ++i) {
    if (grey[i] != 0 && grey[i] != 255) return false;
  }
  // Each packed byte lies at or before the first pixel it is made of, so packing in place never
  // overwrites a pixel still to be read.
  const std::size_t packedRow = (static_cast<std::size_t>(width) + 7) / 8;
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
    const uint8_t* row = grey + y * static_cast<std::size_t>(width);
    uint8_t* packed = grey + y * packedRow;
    for (std::size_t x = 0; x < static_cast<std::size_t>(width); x += 8) {
      const std::size_t n = std::min<std::size_t>(8, static_cast<std::size_t>(width) - x);
      uint8_t byte = 0;
      for (std::size_t i = 0; i < n; ++i) byte |= static_cast<uint8_t>((row[x + i] & 0x80) >> i);
      packed[x / 8] = byte;
    }
  }
  return true;
}

PageEncoder::PageEncoder()
    : pictures_(libdeflate_alloc_compressor(kPictureLevel)),
      drawings_(libdeflate_alloc_compressor(kDrawingLevel)) {}

PageEncoder::~PageEncoder() {
  libdeflate_free_compressor(pictures_);
  libdeflate_free_compressor(drawings_);
}

bool PageEncoder::Encode(uint8_t* pixels, int width, int height, int samples, bool pictures,
                         double dpi, EncodedPage& page) {
  if (!pictures_ || !drawings_) return false;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (samples == 3 && PackNeutralGrey(pixels, count)) samples = 1;
  const bool blackAndWhite = samples == 1 && PackBlackAndWhite(pixels, width, height);
  page.width = width;
  page.height = height;
  page.dpi = dpi;
  page.samples = samples;
  page.bits = blackAndWhite ? 1 : 8;
  // Differences of single bits gain nothing.
  pictures = pictures && !blackAndWhite;
  page.predictor = pictures ? 2 : 1;
  const std::size_t bytes =
      blackAndWhite ? (static_cast<std::size_t>(width) + 7) / 8 * static_cast<std::size_t>(height)
                    : count * static_cast<std::size_t>(samples);
  if (pictures) TakeHorizontalDifferences(pixels, width, height, samples);
  libdeflate_compressor* compressor = pictures ? pictures_ : drawings_;
  // Most pages need a small part of the worst case: try with half the page first, so that a
  // thread does not hold a second page-sized buffer.
  std::size_t size = 0;
  if (uint8_t* code = code_.Reserve(bytes / 2 + 4096)) {
    size = libdeflate_zlib_compress(compressor, pixels, bytes, code, code_.Capacity());
  }
  if (size == 0) {
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, bytes);
    uint8_t* code = code_.Reserve(bound);
    if (!code) return false;
    size = libdeflate_zlib_compress(compressor, pixels, bytes, code, code_.Capacity());
    if (size == 0) return false;
  }
  page.code = code_.Data();
  page.size = size;
  return true;
}

}  // namespace pdfrender
