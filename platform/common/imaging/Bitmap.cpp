/*
 * Bitmap holds 32-bit 0xRRGGBB pixels row by row, or a page's flate data kept undecoded until
 * Decode inflates it when pixels are first needed. Resize and SetUndecoded both check the size
 * against maxPixels and reset the encoded data and any recorded damage. Decode is const and fills
 * the pixel buffer on demand, recording a failure so that later calls return the same error.
 * Reduced averages a picture down into a new bitmap, LoadFromFile hands a whole file to DecodeBmp,
 * and ReductionFor and TooLargeText serve the BMP reader.
 */
#include "platform/Bitmap.h"

#include <algorithm>

#include "imaging/ImageFault.h"
#include "platform/Files.h"
#include "platform/StripChecksum.h"

namespace platform {
namespace {

Result<void> CheckSize(int width, int height, int64_t maxPixels) {
  // The product is taken in 64 bits: 50000 x 50000 is 2.5 billion, beyond the range of int.
  if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > maxPixels) {
    return ImageFault("Image size " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels is not supported");
  }
  return {};
}

}  // namespace

Result<void> Bitmap::Resize(int width, int height, uint32_t fill, int64_t maxPixels) {
  if (Result<void> size = CheckSize(width, height, maxPixels); !size) return size;
  // Pixels set here replace any encoded page, so Decode has nothing left to inflate.
  encoded_ = EncodedImage{};
  undecoded_ = false;
  width_ = width;
  height_ = height;
  sourceWidth_ = width;
  sourceHeight_ = height;
  // assign() reuses the buffer when the size stays, so page after page of one file needs no
  // new memory.
  pixels_.assign(static_cast<std::size_t>(width) * height, fill);
  damage_.reset();
  return {};
}

void Bitmap::Clear() {
  width_ = 0;
  height_ = 0;
  sourceWidth_ = 0;
  sourceHeight_ = 0;
  pixels_.clear();
  // shrink_to_fit gives the buffer's memory back instead of only emptying it.
  pixels_.shrink_to_fit();
  encoded_ = EncodedImage{};
  undecoded_ = false;
  damage_.reset();
}

Result<void> Bitmap::SetUndecoded(int width, int height, EncodedImage flate, int64_t maxPixels) {
  if (Result<void> size = CheckSize(width, height, maxPixels); !size) return size;
  width_ = width;
  height_ = height;
  sourceWidth_ = width;
  sourceHeight_ = height;
  // The memory of an earlier page goes: this page may never need pixels.
  pixels_.clear();
  pixels_.shrink_to_fit();
  encoded_ = std::move(flate);
  undecoded_ = true;
  damage_.reset();
  return {};
}

Result<void> Bitmap::Decode() const {
  // A page already found damaged fails again with the same error without reading anything.
  if (damage_) return *damage_;
  if (!undecoded_) return {};
  // The flag is cleared before decoding, so a failure is not retried; damage_ carries it instead.
  undecoded_ = false;
  // Rows the inflater does not deliver stay white.
  pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0xFFFFFF);
  const int samples = encoded_.samples;
  // A strip left in its file is read, and checked, now.
  std::string fromFile;
  Result<void> inflated;
  // Without data in memory the strip is read from its file; a read error skips inflation and
  // becomes the page's damage below.
  if (!encoded_.data) {
    Result<std::string> read = ReadStrip(*encoded_.inFile);
    if (read)
      fromFile = std::move(read).value();
    else
      inflated = read.error();
  }
  const bool bitPerPixel = encoded_.bits == 1;
  if (inflated) {
    inflated = InflateImageRows(
        encoded_.data ? *encoded_.data : fromFile, width_, height_, samples, encoded_.bits,
        encoded_.predictor, [&](int y, const uint8_t* row) {
          uint32_t* out = pixels_.data() + static_cast<std::size_t>(y) * width_;
          if (bitPerPixel) {
            for (int x = 0; x < width_; ++x)
              out[x] = (row[x >> 3] << (x & 7)) & 0x80 ? 0xFFFFFFu : 0u;
            return;
          }
          for (int x = 0; x < width_; ++x) {
            const uint8_t* p = row + static_cast<std::size_t>(x) * samples;
            // One sample is grey, repeated in all three channels (0x80 gives 0x808080); otherwise
            // the first three samples are red, green and blue and any further sample is ignored.
            out[x] = samples == 1 ? 0x010101u * p[0]
                                  : (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
          }
        });
  }
  if (inflated) return {};
  // Flate data comes from TIFF pages; a damaged page fails as the TIFF reader fails. Its pixels
  // stay white.
  std::fill(pixels_.begin(), pixels_.end(), 0xFFFFFF);
  damage_ = ImageFault("TIFF file: page data cannot be decoded: " + inflated.error().text);
  return *damage_;
}

Result<Bitmap> Reduced(const Bitmap& source, int width, int height) {
  // Only reduction is done: a target larger than the source, or empty, fails.
  if (width < 1 || height < 1 || width > source.Width() || height > source.Height()) {
    return ImageFault("A picture of " + std::to_string(source.Width()) + " x " +
                      std::to_string(source.Height()) + " pixels cannot be reduced to " +
                      std::to_string(width) + " x " + std::to_string(height));
  }
  if (Result<void> decoded = source.Decode(); !decoded) return decoded.error();
  Bitmap out;
  if (Result<void> sized = out.Resize(width, height); !sized) return sized.error();
  const int64_t sw = source.Width();
  const int64_t sh = source.Height();
  // Per target row: the sums of red, green and blue of each target column, and the count.
  std::vector<uint64_t> sums(static_cast<std::size_t>(width) * 3);
  std::vector<uint64_t> counts(static_cast<std::size_t>(width));
  for (int64_t y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    std::fill(counts.begin(), counts.end(), 0);
    // Each target row averages a band of source rows: 10 source rows into 3 give bands 0..3, 3..6
    // and 6..10.
    const int64_t top = y * sh / height;
    const int64_t bottom = std::max(top + 1, (y + 1) * sh / height);
    for (int64_t sy = top; sy < bottom; ++sy) {
      const uint32_t* row = source.Row(static_cast<int>(sy));
      for (int64_t x = 0; x < width; ++x) {
        const int64_t left = x * sw / width;
        const int64_t right = std::max(left + 1, (x + 1) * sw / width);
        uint64_t* sum = &sums[static_cast<std::size_t>(x) * 3];
        for (int64_t sx = left; sx < right; ++sx) {
          const uint32_t p = row[sx];
          sum[0] += (p >> 16) & 0xFF;
          sum[1] += (p >> 8) & 0xFF;
          sum[2] += p & 0xFF;
        }
        counts[static_cast<std::size_t>(x)] += static_cast<uint64_t>(right - left);
      }
    }
    uint32_t* dst = out.Row(static_cast<int>(y));
    for (int64_t x = 0; x < width; ++x) {
      const uint64_t n = counts[static_cast<std::size_t>(x)];
      const uint64_t* sum = &sums[static_cast<std::size_t>(x) * 3];
      // Each channel's average is truncated by integer division; the count is at least one pixel
      // per column.
      dst[x] = static_cast<uint32_t>(((sum[0] / n) << 16) | ((sum[1] / n) << 8) | (sum[2] / n));
    }
  }
  return out;
}

Result<void> Bitmap::LoadFromFile(const std::string& path, int64_t maxPixels, int neededSide,
                                  const std::string& readFrom) {
  // readFrom lets the bytes come from another file while messages still name path.
  Result<std::string> data = ReadWholeFile(readFrom.empty() ? path : readFrom);
  if (!data)
    return Error{data.error().code, data.error().systemCode,
                 "Bitmap file " + path + " cannot be read"};
  return DecodeBmp(reinterpret_cast<const uint8_t*>(data.value().data()), data.value().size(),
                   *this, maxPixels, neededSide);
}

int ReductionFor(int64_t side, int64_t neededSide) {
  // For side 5000 and needed side 1200 the step is 4, keeping 1250 pixels; integer division never
  // brings the kept count below the needed side.
  if (neededSide <= 0 || side <= neededSide) return 1;
  return static_cast<int>(std::min<int64_t>(side / neededSide, 0x7FFFFFFF));
}

std::string TooLargeText(int64_t width, int64_t height, int64_t maxPixels) {
  // The limit is shown in whole millions, rounded down.
  return "the picture of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels needs more than " + std::to_string(maxPixels / 1'000'000) +
         " million pixels even at the size the page needs; it cannot be printed";
}

}  // namespace platform
