// Flate image data read row by row with zlib, so that neither decoding nor checking it needs a
// second page-sized buffer.
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "imaging/ImageFault.h"
#include "platform/Bitmap.h"
#include "platform/ScopeExit.h"

namespace platform {

// Only two kinds are supported: 8-bit grey or RGB with either predictor, or 1-bit grey with no
// predictor, packed eight pixels to a byte and rounded up. For example, width 10 gives 30 bytes as
// 8-bit RGB and 2 bytes at 1 bit. Any other combination gives 0.
std::size_t FlateRowBytes(int width, int samples, int bits, int predictor) {
  if (width <= 0 || (samples != 1 && samples != 3) || (predictor != 1 && predictor != 2)) return 0;
  if (bits == 8) return static_cast<std::size_t>(width) * static_cast<std::size_t>(samples);
  if (bits == 1 && samples == 1 && predictor == 1) return (static_cast<std::size_t>(width) + 7) / 8;
  return 0;
}

Result<void> InflateImageRows(const std::string& data, int width, int height, int samples, int bits,
                              int predictor,
                              const std::function<void(int y, const uint8_t* row)>& row) {
  const std::size_t rowBytes = FlateRowBytes(width, samples, bits, predictor);
  if (rowBytes == 0 || height <= 0) return ImageFault("the picture data is of an unsupported kind");
  std::vector<uint8_t> line(rowBytes);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return ImageFault("no memory to decode the picture data");
  // Registered only after inflateInit succeeds, so inflateEnd runs on every return after that
  // point and never on a stream that was not set up.
  ScopeExit end([&stream] { inflateEnd(&stream); });
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  std::size_t left = data.size();
  int status = Z_OK;
  for (int y = 0; y < height; ++y) {
    stream.next_out = line.data();
    stream.avail_out = static_cast<uInt>(rowBytes);
    while (stream.avail_out > 0) {
      // avail_in is a uInt, so large input is fed in chunks of at most 2^30 bytes, and a new chunk
      // is added only once zlib has used up the last one.
      if (stream.avail_in == 0 && left > 0) {
        const std::size_t chunk = std::min<std::size_t>(left, 1u << 30);
        stream.avail_in = static_cast<uInt>(chunk);
        left -= chunk;
      }
      status = inflate(&stream, Z_NO_FLUSH);
      // Ending here may leave the row short; the check below then reports the data as too short.
      if (status == Z_STREAM_END) break;
      if (status != Z_OK) {
        return ImageFault("the picture data is damaged" +
                          std::string(stream.msg ? std::string(" (") + stream.msg + ")" : ""));
      }
    }
    if (stream.avail_out > 0) return ImageFault("the picture data ends before its last row");
    // Undoes predictor 2 in place from left to right: each byte adds the already restored byte one
    // pixel (`samples` bytes) to its left, modulo 256. For RGB, the first three bytes stay as they
    // are.
    if (predictor == 2) {
      const std::size_t step = static_cast<std::size_t>(samples);
      for (std::size_t i = step; i < rowBytes; ++i)
        line[i] = static_cast<uint8_t>(line[i] + line[i - step]);
    }
    // The same buffer is refilled for the next row, so the callback must copy anything it wants to
    // keep.
    row(y, line.data());
  }
  // The data has to end where the rows do, checksum included.
  if (status != Z_STREAM_END) {
    // Finishing into a single spare byte succeeds only if zlib reaches the stream end without
    // writing that byte. Extra pixel data, or a missing or wrong checksum, fails.
    uint8_t extra = 0;
    stream.next_out = &extra;
    stream.avail_out = 1;
    if (stream.avail_in == 0 && left > 0) {
      stream.avail_in = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
    }
    status = inflate(&stream, Z_FINISH);
    if (status != Z_STREAM_END || stream.avail_out == 0) {
      return ImageFault("the picture data is damaged or longer than the picture");
    }
  }
  return {};
}

}  // namespace platform
