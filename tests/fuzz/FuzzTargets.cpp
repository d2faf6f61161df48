#include "FuzzTargets.h"

#include "platform/ImageReader.h"

// Damaged data is an error result; nothing may be thrown (an exception escapes the target and
// fails the run).
namespace fuzz {
namespace {

// Small enough that a mutated size field costs little, large enough for every seed.
constexpr int64_t kMaxPixels = 4'000'000;

}  // namespace

void Bmp(const uint8_t* data, std::size_t size) {
  platform::Bitmap b;
  (void)platform::DecodeBmp(data, size, b, kMaxPixels);
}
void Jpeg(const uint8_t* data, std::size_t size) {
  platform::Bitmap b;
  (void)platform::DecodeJpeg(data, size, b, kMaxPixels);
}
void Gif(const uint8_t* data, std::size_t size) {
  platform::Bitmap b;
  (void)platform::DecodeGif(data, size, b, kMaxPixels);
}
void Tiff(const uint8_t* data, std::size_t size) {
  platform::Bitmap b;
  int x = 0, y = 0;
  for (int page : {0, 1}) {
    // A page kept as its Deflate strip is decoded when its pixels are asked for.
    if (platform::DecodeTiffPage(data, size, page, b, x, y, kMaxPixels)) (void)b.Decode();
  }
}
void RawG3(const uint8_t* data, std::size_t size) {
  platform::Bitmap b;
  (void)platform::DecodeRawG3(data, size, b, kMaxPixels);
}

}  // namespace fuzz
