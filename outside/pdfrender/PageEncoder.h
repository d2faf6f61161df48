#pragma once
// Compresses rendered pages for the TIFF writer, in the render thread that drew them: each page
// becomes one Deflate strip. libdeflate at a low level compresses a text page in about 20 ms and
// a photograph in about 200 ms, a third of what zlib's default level costs, at much the same size
// once photographs are predicted.
#include <cstddef>
#include <cstdint>

#include "PageBuffer.h"
#include "pdfrender/TiffPageWriter.h"

struct libdeflate_compressor;

namespace pdfrender {

class PageEncoder {
 public:
  PageEncoder();
  ~PageEncoder();
  PageEncoder(const PageEncoder&) = delete;
  PageEncoder& operator=(const PageEncoder&) = delete;

  // Encodes width x height pixels of `samples` bytes each (1 grey, 3 RGB) at pixels, which it may
  // change: an RGB page whose pixels are all neutral grey is stored as grey, a grey page of only
  // black and white with one bit per pixel, and a page with pictures gets horizontal differences
  // first. Every pixel is kept as it is. The code stays valid until the next call. False when
  // there is no memory for it.
  bool Encode(uint8_t* pixels, int width, int height, int samples, bool pictures, double dpi,
              EncodedPage& page);
  void ReleaseCode() { code_.Release(); }

 private:
  libdeflate_compressor* pictures_ = nullptr;  // fast: photographs are costly to search
  libdeflate_compressor* drawings_ = nullptr;  // tighter: text and lines are cheap to search
  PageBuffer code_;
};

// True when every pixel of the RGB rows has three equal samples; then the grey values are packed
// to the front of the buffer, one byte per pixel.
bool PackNeutralGrey(uint8_t* rgb, std::size_t pixels);

// True when every grey pixel of the rows is black (0) or white (255); then each row is packed to
// the front of the buffer as (width + 7) / 8 bytes, most significant bit first, 1 for white.
bool PackBlackAndWhite(uint8_t* grey, int width, int height);

}  // namespace pdfrender
