#pragma once
// Photographs embedded as JPEG, decoded by libjpeg straight into the pixmap the page is painted
// from. MuPDF's own path hands the decoded rows through a stream that copies them byte by byte:
// on a page with a camera picture that copy cost as much as the decoding itself. Pictures this
// path does not handle exactly as MuPDF would (colour transforms other than the PDF defaults,
// CMYK, decode arrays, colour keys, damaged data, sizes that disagree with the PDF) are left to
// MuPDF.
#include <mupdf/fitz.h>

#include <array>
#include <cstddef>

namespace pdfrender {

class JpegImages {
 public:
  JpegImages() = default;
  ~JpegImages();
  JpegImages(const JpegImages&) = delete;
  JpegImages& operator=(const JpegImages&) = delete;

  // Routes the images that the draw device paints through this object; the device must have been
  // made in ctx, and ctx must be used by this object alone until Release.
  void Hook(fz_context* ctx, fz_device* drawDevice);
  // Drops the pictures decoded for the page. Never throws.
  void Release();

  // Decoded pictures kept for a page: an image painted repeatedly (a pattern, a logo on every
  // tile) is decoded once. A picture that would not fit is left to MuPDF.
  static constexpr std::size_t kMaxDecodedBytes = 96u << 20;

 private:
  using FillImage = void (*)(fz_context*, fz_device*, fz_image*, fz_matrix, float, fz_color_params);
  static void Fill(fz_context* ctx, fz_device* device, fz_image* image, fz_matrix ctm, float alpha,
                   fz_color_params params);
  // The decoded replacement for image as ctm paints it, owned by this object; nullptr when
  // MuPDF is to decode it. Throws MuPDF errors.
  fz_image* Decoded(fz_image* image, fz_matrix ctm);

  struct Entry {
    fz_image* original = nullptr;  // kept, so that its address names it until Release
    int reduction = 0;             // log2 of the DCT scaling
    fz_image* decoded = nullptr;
    std::size_t bytes = 0;
  };
  static constexpr std::size_t kEntries = 8;

  fz_context* ctx_ = nullptr;
  FillImage drawFill_ = nullptr;
  std::array<Entry, kEntries> entries_{};
  std::size_t used_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace pdfrender
