#pragma once
// A decoded picture: opaque RGB pixels, one 32-bit word each (0x00RRGGBB), rows packed without
// padding, so the drawing layer can use the memory as it is. A picture decoded from data that a
// PDF can carry unchanged (JPEG) keeps that data beside its pixels.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// A file that cannot be decoded: unreadable, truncated, corrupt or of a kind not supported.
// what() says what is wrong, in a form that follows "ERROR Printing <file> failed: ".
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pictures beyond this many pixels are refused instead of exhausting memory (an A0 page at
// 300 dpi has about 140 million).
inline constexpr int64_t kDefaultMaxPixels = 160'000'000;

// Encoded image data that a PDF can embed byte for byte.
struct EncodedImage {
  std::string mimeType;  // "image/jpeg", or "image/g3fax" for CCITT fax data
  std::shared_ptr<const std::string> data;
  // For fax data: the decoding parameters ("Columns=1728 Rows=2200 K=-1 ...").
  std::string params;
};

class Bitmap {
 public:
  Bitmap() = default;

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ <= 0 || height_ <= 0; }

  // Makes the picture width x height, every pixel set to fill; drops any encoded data. Throws
  // ImageError when the size is out of range.
  void Resize(int width, int height, uint32_t fill = 0xFFFFFF,
              int64_t maxPixels = kDefaultMaxPixels);
  // Back to 0 x 0, keeping nothing.
  void Clear();

  uint32_t* Row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const uint32_t* Row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  uint32_t Pixel(int x, int y) const { return Row(y)[x]; }
  uint32_t* Data() { return pixels_.data(); }
  const uint32_t* Data() const { return pixels_.data(); }

  // The data the picture was decoded from, when a PDF may embed it unchanged; null otherwise.
  const EncodedImage* Encoded() const { return encoded_.data ? &encoded_ : nullptr; }
  void SetEncoded(EncodedImage encoded) { encoded_ = std::move(encoded); }

  // Loads a Windows bitmap (.bmp) file. Throws ImageError.
  void LoadFromFile(const std::string& path, int64_t maxPixels = kDefaultMaxPixels);

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> pixels_;
  EncodedImage encoded_;
};

// Decodes a Windows bitmap held in memory into the picture. Throws ImageError.
void DecodeBmp(const uint8_t* data, std::size_t size, Bitmap& into,
               int64_t maxPixels = kDefaultMaxPixels);

}  // namespace platform
