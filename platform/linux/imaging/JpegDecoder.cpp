// JPEG through libjpeg-turbo. libjpeg reports fatal errors by a callback that must not return;
// it jumps back here, so the decoding function keeps no object with a destructor alive across
// the jump.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/ImageFault.h"
#include "platform/ImageReader.h"

namespace platform {
namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  int64_t width = 0;  // the file's size, for a refusal
  int64_t height = 0;
};

void OnError(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

// Data ending early would print grey rows: a truncated file fails instead. Other warnings
// (stray bytes between markers, common in camera files) leave a good picture and are ignored.
void OnWarning(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) OnError(info);
}

enum class Outcome { kOk, kError, kTooLarge };

// Plain C flow only: decodes into `into` after sizing it through `resize`.
Outcome Decode(const uint8_t* data, std::size_t size, Bitmap& into, int64_t maxPixels,
               int neededSide, ErrorManager& err, bool& cmykOut, bool& reducedOut) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = OnError;
  err.pub.emit_message = OnWarning;
  err.message[0] = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return Outcome::kError;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  cmykOut = cmyk;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  // libjpeg scales while it decodes, in eighths: the smallest scale that still leaves at least
  // the pixels the page needs along the sides longer than that.
  const int64_t sourceWidth = info.image_width;
  const int64_t sourceHeight = info.image_height;
  err.width = sourceWidth;
  err.height = sourceHeight;
  unsigned eighths = 1;
  for (int64_t side : {sourceWidth, sourceHeight}) {
    const int64_t need = neededSide > 0 ? std::min<int64_t>(side, neededSide) : side;
    eighths = std::max<unsigned>(eighths, static_cast<unsigned>((8 * need + side - 1) / side));
  }
  info.scale_num = std::min(eighths, 8u);
  info.scale_denom = 8;
  jpeg_calc_output_dimensions(&info);
  reducedOut = info.output_width != sourceWidth || info.output_height != sourceHeight;
  if (static_cast<int64_t>(info.output_width) * info.output_height > maxPixels) {
    jpeg_destroy_decompress(&info);
    return Outcome::kTooLarge;
  }
  if (!into.Resize(static_cast<int>(info.output_width), static_cast<int>(info.output_height),
                   0xFFFFFF, maxPixels)) {
    jpeg_destroy_decompress(&info);
    return Outcome::kTooLarge;
  }
  into.SetSourceSize(static_cast<int>(sourceWidth), static_cast<int>(sourceHeight));
  jpeg_start_decompress(&info);
  // Adobe writes CMYK inverted; other writers do not.
  bool inverted = info.saw_Adobe_marker;
  JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                             info.output_width * 4, 1);
  while (info.output_scanline < info.output_height) {
    int y = static_cast<int>(info.output_scanline);
    if (cmyk) {
      jpeg_read_scanlines(&info, row, 1);
      uint32_t* dst = into.Row(y);
      for (JDIMENSION x = 0; x < info.output_width; ++x) {
        const JSAMPLE* p = row[0] + 4 * x;
        uint32_t c = p[0], m = p[1], ye = p[2], k = p[3];
        if (!inverted) c = 255 - c, m = 255 - m, ye = 255 - ye, k = 255 - k;
        dst[x] = ((c * k / 255) << 16) | ((m * k / 255) << 8) | (ye * k / 255);
      }
    } else {
      // BGRX bytes are the picture's 0x00RRGGBB words on a little-endian machine.
      JSAMPROW target = reinterpret_cast<JSAMPROW>(into.Row(y));
      jpeg_read_scanlines(&info, &target, 1);
      uint32_t* dst = into.Row(y);
      for (JDIMENSION x = 0; x < info.output_width; ++x) dst[x] &= 0xFFFFFF;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return Outcome::kOk;
}

}  // namespace

Result<bool> DecodeJpeg(const uint8_t* data, std::size_t size, Bitmap& into, int64_t maxPixels,
                        int neededSide) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "BGRX rows assume little endian");
  ErrorManager err;
  bool cmyk = false;
  bool reduced = false;
  Outcome outcome = Decode(data, size, into, maxPixels, neededSide, err, cmyk, reduced);
  if (outcome == Outcome::kTooLarge) {
    into.Clear();
    return ImageFault("JPEG file: " + TooLargeText(err.width, err.height, maxPixels));
  }
  if (outcome == Outcome::kError) {
    into.Clear();
    return ImageFault(std::string("JPEG file: ") + err.message);
  }
  // A reduced picture still carries the whole file: the PDF draws the JPEG data into the place of
  // the reduced pixels, at the file's own resolution.
  return !cmyk;
}

}  // namespace platform
