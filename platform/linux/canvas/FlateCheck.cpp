/*
 * Checks that a picture's zlib data inflates to exactly the bytes of its rows. It returns an empty
 * string when it does, and otherwise a sentence naming the fault. The output size is the row size
 * times the height. The data is inflated into an anonymous mapping of that size, which is
 * unmapped, like the decompressor, when the function returns.
 */
#include "canvas/FlateCheck.h"

#include <libdeflate.h>
#include <sys/mman.h>

#include <memory>

namespace platform {
namespace {

struct DecompressorDeleter {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// Owns one anonymous private mapping, and MAP_NORESERVE takes no swap reservation up front. Data()
// is null when mmap failed, and copying is deleted so that only one object unmaps.
class Scratch {
 public:
  explicit Scratch(std::size_t bytes) : bytes_(bytes) {
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped != MAP_FAILED) data_ = mapped;
  }
  ~Scratch() {
    if (data_) munmap(data_, bytes_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  void* Data() const { return data_; }

 private:
  void* data_ = nullptr;
  std::size_t bytes_;
};

}  // namespace

std::string FlateDamage(const FlateImage& image) {
  const std::size_t rowBytes =
      FlateRowBytes(image.width, image.colors, image.bits, image.predictor);
  if (!image.data || rowBytes == 0 || image.height <= 0) {
    return "the picture data is of an unsupported kind";
  }
  const std::size_t bytes = rowBytes * static_cast<std::size_t>(image.height);
  std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
      libdeflate_alloc_decompressor());
  Scratch scratch(bytes);
  if (!decompressor || !scratch.Data()) return "no memory to check the picture data";
  // Without a size to report back, anything but exactly the picture's bytes is an error.
  switch (libdeflate_zlib_decompress(decompressor.get(), image.data->data(), image.data->size(),
                                     scratch.Data(), bytes, nullptr)) {
    case LIBDEFLATE_SUCCESS:
      return {};
    // The stream ended having produced fewer than `bytes` bytes.
    case LIBDEFLATE_SHORT_OUTPUT:
      return "the picture data ends before its last row";
    case LIBDEFLATE_INSUFFICIENT_SPACE:
      return "the picture data is damaged or longer than the picture";
    default:
      return "the picture data is damaged";
  }
}

}  // namespace platform
