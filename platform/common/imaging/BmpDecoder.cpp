// Windows bitmap files: core, info and V2 to V5 headers; 1, 4, 8, 16, 24 and 32 bits per pixel;
// RLE4 and RLE8; bit fields; bottom-up and top-down rows.
#include <array>
#include <cstring>
#include <string>

#include "imaging/ImageFault.h"
#include "platform/Bitmap.h"

namespace platform {
namespace {

// Every message of the reader carries the same prefix.
Error Fail(const std::string& why) {
  return ImageFault("Bitmap file: " + why);
}

uint32_t U16(const uint8_t* p) {
  // Little-endian: bytes 0x01 0x02 give 0x0201.
  return p[0] | (p[1] << 8);
}
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One colour channel given by a mask, scaled to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;

  // shift is the lowest set bit of the mask and max the mask shifted down: for 0x7C00, shift is 10
  // and max 31, so 31 gives 255 and 16 gives 131. A zero mask leaves max 0, and Get then returns
  // 0.
  explicit Channel(uint32_t m) : mask(m) {
    if (mask == 0) return;
    while (((mask >> shift) & 1) == 0) ++shift;
    max = mask >> shift;
  }
  uint32_t Get(uint32_t value) const {
    if (max == 0) return 0;
    return ((value & mask) >> shift) * 255 / max;
  }
};

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

class BmpReader {
 public:
  BmpReader(const uint8_t* data, std::size_t size, Bitmap& into, int64_t maxPixels, int neededSide)
      : d_(data), size_(size), out_(into), maxPixels_(maxPixels), neededSide_(neededSide) {}

  Result<void> Read() {
    // 14 bytes of file header plus the 12-byte core header are the least a file can hold.
    if (size_ < 14 + 12 || d_[0] != 'B' || d_[1] != 'M') return Fail("not a Windows bitmap");
    uint32_t pixelOffset = U32(d_ + 10);
    uint32_t headerSize = U32(d_ + 14);
    if (headerSize < 12 || 14 + static_cast<std::size_t>(headerSize) > size_) {
      return Fail("header is truncated");
    }
    const uint8_t* h = d_ + 14;
    int64_t width = 0;
    int64_t height = 0;
    uint32_t planes = 0;
    uint32_t compression = kRgb;
    uint32_t colorsUsed = 0;
    std::size_t paletteEntry = 4;
    // The core header has 16-bit sizes with a signed height, and 3-byte palette entries instead of
    // 4.
    if (headerSize == 12) {
      width = U16(h + 4);
      height = static_cast<int16_t>(U16(h + 6));
      planes = U16(h + 8);
      bpp_ = U16(h + 10);
      paletteEntry = 3;
    } else {
      if (headerSize < 40) return Fail("header is truncated");
      width = static_cast<int32_t>(U32(h + 4));
      height = static_cast<int32_t>(U32(h + 8));
      planes = U16(h + 12);
      bpp_ = U16(h + 14);
      compression = U32(h + 16);
      colorsUsed = U32(h + 32);
    }
    if (planes != 1) return Fail("unsupported number of planes");
    // A negative height marks rows stored top to bottom.
    topDown_ = height < 0;
    if (topDown_) height = -height;
    // Negating the lowest 32-bit height gives 2^31, which the upper bound rejects.
    if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
      return Fail("invalid image size");
    }
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);

    std::size_t afterHeader = 14 + headerSize;
    if (compression == kBitFields || compression == kAlphaBitFields) {
      if (bpp_ != 16 && bpp_ != 32) return Fail("bit fields need 16 or 32 bits per pixel");
      // The masks live in the V2+ header, or follow a 40-byte header.
      const uint8_t* m = nullptr;
      // Headers of 52 bytes or more hold the masks at header offset 40; after a 40-byte header
      // they follow it, 12 bytes for three masks or 16 with the alpha mask, which is skipped.
      if (headerSize >= 52) {
        m = h + 40;
      } else {
        std::size_t count = compression == kAlphaBitFields ? 16 : 12;
        if (afterHeader + count > size_) return Fail("bit field masks are truncated");
        m = d_ + afterHeader;
        afterHeader += count;
      }
      red_ = Channel(U32(m));
      green_ = Channel(U32(m + 4));
      blue_ = Channel(U32(m + 8));
    } else if (compression == kRgb) {
      if (bpp_ == 16) {
        // Without compression, 16 bits default to 5-5-5 masks and 32 bits to 8-8-8.
        red_ = Channel(0x7C00), green_ = Channel(0x03E0), blue_ = Channel(0x001F);
      } else if (bpp_ == 32) {
        red_ = Channel(0xFF0000), green_ = Channel(0xFF00), blue_ = Channel(0xFF);
      }
    } else if (compression == kRle8) {
      if (bpp_ != 8) return Fail("RLE8 needs 8 bits per pixel");
    } else if (compression == kRle4) {
      if (bpp_ != 4) return Fail("RLE4 needs 4 bits per pixel");
    } else {
      return Fail("unsupported compression " + std::to_string(compression));
    }
    if (bpp_ != 1 && bpp_ != 4 && bpp_ != 8 && bpp_ != 16 && bpp_ != 24 && bpp_ != 32) {
      return Fail("unsupported bits per pixel " + std::to_string(bpp_));
    }

    if (bpp_ <= 8) {
      // A count of 0, or more than 2^bpp, means a full palette: 8 bits with 0 colours used read
      // 256 entries.
      std::size_t count = colorsUsed == 0 || colorsUsed > (1u << bpp_) ? (1u << bpp_) : colorsUsed;
      // A short palette leaves the remaining entries black.
      for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = afterHeader + i * paletteEntry;
        if (at + 3 > size_) return Fail("palette is truncated");
        // Palette entries are stored blue, green, red.
        palette_[i] = (static_cast<uint32_t>(d_[at + 2]) << 16) | (d_[at + 1] << 8) | d_[at];
      }
    }
    if (pixelOffset >= size_) return Fail("pixel data is missing");
    // Only every kx-th pixel of every ky-th row is kept when the page needs fewer.
    kx_ = ReductionFor(width, neededSide_);
    ky_ = ReductionFor(height, neededSide_);
    outWidth_ = static_cast<int>((width + kx_ - 1) / kx_);
    outHeight_ = static_cast<int>((height + ky_ - 1) / ky_);
    // The limit applies to the reduced size, so a large file can still load when the page needs
    // fewer pixels.
    if (static_cast<int64_t>(outWidth_) * outHeight_ > maxPixels_)
      return Fail(TooLargeText(width, height, maxPixels_));
    bool rle = compression == kRle8 || compression == kRle4;
    // Rows are padded to 4 bytes: 3 pixels at 24 bits are 72 bits, rounded up to 96 bits, or 12
    // bytes.
    std::size_t stride = ((static_cast<std::size_t>(width_) * bpp_ + 31) / 32) * 4;
    // The subtraction cannot wrap because pixelOffset < size_ was checked above; RLE data has no
    // fixed length, so ReadRle bounds each read itself.
    if (!rle && stride * static_cast<std::size_t>(height_) > size_ - pixelOffset) {
      return Fail("pixel data is truncated");
    }

    // Pixels that RLE data never sets keep palette entry 0; for formats without a palette that
    // entry is 0, black.
    if (Result<void> sized = out_.Resize(outWidth_, outHeight_, palette_[0], maxPixels_); !sized)
      return sized;
    // The full source size is kept beside the reduced one.
    out_.SetSourceSize(width_, height_);
    if (rle) return ReadRle(pixelOffset, compression == kRle4);
    ReadRows(pixelOffset, stride);
    return {};
  }

 private:
  // The kept picture row of a row in file order; null for a row that is not kept.
  uint32_t* FileRow(int64_t fileRow) {
    // In bottom-up files file row 0 is the last picture row: with a height of 10 and ky 2 it is
    // row 9, which is not kept.
    const int64_t y = topDown_ ? fileRow : height_ - 1 - fileRow;
    if (y % ky_ != 0) return nullptr;
    return out_.Row(static_cast<int>(y / ky_));
  }

  void ReadRows(std::size_t offset, std::size_t stride) {
    for (int y = 0; y < height_; ++y) {
      const uint8_t* src = d_ + offset + stride * y;
      uint32_t* row = FileRow(y);
      if (!row) continue;
      for (int kept = 0; kept < outWidth_; ++kept)
        row[kept] = PixelAt(src, static_cast<std::size_t>(kept) * static_cast<std::size_t>(kx_));
    }
  }

  // The colour of pixel x of a stored row.
  uint32_t PixelAt(const uint8_t* src, std::size_t x) const {
    switch (bpp_) {
      case 1:
        // 1-bit pixels run from the top bit down; 4-bit pixels take the high nibble first.
        return palette_[(src[x >> 3] >> (7 - (x & 7))) & 1];
      case 4:
        return palette_[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF];
      case 8:
        return palette_[src[x]];
      case 16:
        return FromMasks(U16(src + 2 * x));
      case 24:
        // 24-bit pixels are stored blue, green, red.
        return (static_cast<uint32_t>(src[3 * x + 2]) << 16) | (src[3 * x + 1] << 8) | src[3 * x];
      default:
        // Only 32 bits reaches here, as other depths were rejected in Read.
        return FromMasks(U32(src + 4 * x));
    }
  }

  uint32_t FromMasks(uint32_t v) const {
    return (red_.Get(v) << 16) | (green_.Get(v) << 8) | blue_.Get(v);
  }

  Result<void> ReadRle(std::size_t pos, bool four) {
    int64_t x = 0;
    int64_t y = 0;
    auto put = [&](uint32_t index) {
      // Pixels beyond the row or the picture, and columns not kept, are dropped while x still
      // advances, so later runs stay in place.
      if (x < width_ && y < height_ && x % kx_ == 0) {
        if (uint32_t* row = FileRow(y)) row[x / kx_] = palette_[index & 0xFF];
      }
      ++x;
    };
    while (true) {
      // Data ending without an end-of-bitmap code keeps what was decoded, as Windows does.
      if (pos + 2 > size_) return {};
      uint8_t count = d_[pos];
      uint8_t value = d_[pos + 1];
      pos += 2;
      if (count > 0) {
        // A 4-bit run alternates the high and the low nibble of its byte.
        for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 0xF : value >> 4) : value);
        continue;
      }
      if (value == 0) {  // end of line
        x = 0;
        // End of line moves to the next row in file order.
        if (++y >= height_) return {};
      } else if (value == 1) {  // end of bitmap
        return {};
      } else if (value == 2) {  // delta
        if (pos + 2 > size_) return Fail("RLE data is truncated");
        // The delta bytes are unsigned, so it only moves right and down.
        x += d_[pos];
        y += d_[pos + 1];
        pos += 2;
        if (y >= height_) return {};
      } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
        std::size_t bytes = four ? (value + 1) / 2 : value;
        if (pos + bytes > size_) return Fail("RLE data is truncated");
        for (int i = 0; i < value; ++i) {
          put(four ? ((i & 1) ? d_[pos + i / 2] & 0xF : d_[pos + i / 2] >> 4) : d_[pos + i]);
        }
        // An absolute run is padded to an even byte count: 3 bytes of RLE8 advance 4, and 5 RLE4
        // pixels fill 3 bytes and advance 4.
        pos += (bytes + 1) & ~static_cast<std::size_t>(1);
      }
    }
  }

  const uint8_t* d_;
  std::size_t size_;
  Bitmap& out_;
  int64_t maxPixels_;
  int neededSide_;
  int kx_ = 1;
  int ky_ = 1;
  int outWidth_ = 0;
  int outHeight_ = 0;
  uint32_t bpp_ = 0;
  int width_ = 0;
  int height_ = 0;
  bool topDown_ = false;
  // 256 entries cover 8 bits per pixel; entries the palette does not fill stay 0, black.
  std::array<uint32_t, 256> palette_{};
  Channel red_{0};
  Channel green_{0};
  Channel blue_{0};
};

}  // namespace

Result<void> DecodeBmp(const uint8_t* data, std::size_t size, Bitmap& into, int64_t maxPixels,
                       int neededSide) {
  return BmpReader(data, size, into, maxPixels, neededSide).Read();
}

}  // namespace platform
