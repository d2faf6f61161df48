#include "FuzzTargets.h"

#include "platform/ImageReader.h"

namespace fuzz {
namespace {

// Small enough that a mutated size field costs little, large enough for every seed.
constexpr int64_t kMaxPixels = 4'000'000;

template <typename Decode>
void Run(Decode decode) {
  try {
    decode();
  } catch (const platform::ImageError&) {
  }
}

}  // namespace

void Bmp(const uint8_t* data, std::size_t size) {
  platform::Bitmap b;
  Run([&] { platform::DecodeBmp(data, size, b, kMaxPixels); });
}
void Jpeg(const uint8_t* data, std::size_t size) {
  platform::Bitmap b;
  Run([&] { platform::DecodeJpeg(data, size, b, kMaxPixels); });
}
void Gif(const uint8_t* data, std::size_t size) {
  platform::Bitmap b;
  Run([&] { platform::DecodeGif(data, size, b, kMaxPixels); });
}
void Tiff(const uint8_t* data, std::size_t size) {
  platform::Bitmap b;
  int x = 0, y = 0;
  Run([&] { platform::DecodeTiffPage(data, size, 0, b, x, y, kMaxPixels); });
  Run([&] { platform::DecodeTiffPage(data, size, 1, b, x, y, kMaxPixels); });
}
void RawG3(const uint8_t* data, std::size_t size) {
  platform::Bitmap b;
  Run([&] { platform::DecodeRawG3(data, size, b, kMaxPixels); });
}

}  // namespace fuzz
