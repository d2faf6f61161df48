#pragma once
// Pictures decoded by the Windows Imaging Component into the interface's picture: opaque
// 0x00RRGGBB words, transparent parts on white paper, reduced to the size the page needs as the
// other decoders reduce, refused when too large before any pixel is decoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Bitmap.h"

namespace platform::win32 {

enum class PictureKind { Jpeg, Gif, Tiff };

struct WicRequest {
  PictureKind kind = PictureKind::Jpeg;
  int frame = 0;  // the TIFF page; other kinds give their first frame
  int64_t maxPixels = kDefaultMaxPixels;
  int neededSide = 0;  // ReductionFor; JPEG in eighths
};

struct WicPicture {
  int frames = 0;
  int dpiX = 0;  // TIFF pages: the page's resolution tags, 0 when absent
  int dpiY = 0;
  bool cmyk = false;  // the file holds CMYK (a PDF cannot carry the JPEG data unchanged)
};

// A GIF's logical screen from its header: a codec may make room for it before it tells its
// size, so a screen too large even at the size the page needs is refused first.
Result<void> CheckGifScreen(const uint8_t* data, std::size_t size, const WicRequest& request);

// The file's data is read by the imaging component from the file, a page at a time where the
// codec can.
Result<WicPicture> DecodeWicFile(const std::string& path, const WicRequest& request, Bitmap& into);
Result<WicPicture> DecodeWicMemory(const uint8_t* data, std::size_t size, const WicRequest& request,
                                   Bitmap& into);

}  // namespace platform::win32
