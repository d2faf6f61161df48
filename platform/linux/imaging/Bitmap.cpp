#include "platform/Bitmap.h"

#include "platform/Files.h"

namespace platform {

void Bitmap::Resize(int width, int height, uint32_t fill, int64_t maxPixels) {
  if (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > maxPixels) {
    throw ImageError("Image size " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels is not supported");
  }
  encoded_ = EncodedImage{};
  width_ = width;
  height_ = height;
  // assign() reuses the buffer when the size stays, so page after page of one file needs no
  // new memory.
  pixels_.assign(static_cast<std::size_t>(width) * height, fill);
}

void Bitmap::Clear() {
  width_ = 0;
  height_ = 0;
  pixels_.clear();
  pixels_.shrink_to_fit();
  encoded_ = EncodedImage{};
}

void Bitmap::LoadFromFile(const std::string& path, int64_t maxPixels) {
  std::optional<std::string> data = ReadWholeFile(path);
  if (!data) throw ImageError("Bitmap file " + path + " cannot be read");
  DecodeBmp(reinterpret_cast<const uint8_t*>(data->data()), data->size(), *this, maxPixels);
}

}  // namespace platform
