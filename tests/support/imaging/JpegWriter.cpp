/*
 * Compresses RGB rows into an in-memory JPEG through libjpeg, asking the caller for one row at a
 * time so the whole picture is never held.
 */
#include "JpegWriter.h"

#include <cstdio>
#include <cstdlib>

// After <cstdio>: it uses FILE and size_t without including them.
#include <jpeglib.h>

namespace fixtures {

std::string JpegBytesOfRows(int width, int height,
                            const std::function<void(int, std::vector<uint8_t>&)>& rgbRow,
                            int quality, bool arithmetic, bool progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  // The standard error manager ends the program on a libjpeg error; nothing is returned.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so it must follow it, and quality and coding options
  // must follow the defaults.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.arith_code = arithmetic ? TRUE : FALSE;
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<std::size_t>(width) * 3);
  // The row buffer is reused without clearing, so rgbRow must fill all width * 3 bytes.
  while (info.next_scanline < info.image_height) {
    rgbRow(static_cast<int>(info.next_scanline), row);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // libjpeg's memory destination sets buffer and size once compression finishes; the bytes are
  // copied out and the malloc'ed buffer freed.
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

}  // namespace fixtures
