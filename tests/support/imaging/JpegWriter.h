#pragma once
// The JPEG writer of the picture fixtures, on libjpeg and the standard library alone, so that
// programs built for another platform (the Windows libraries' smoke test) share it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fixtures {

// A JPEG written row by row, never holding the whole picture: rgbRow fills row y (3 bytes a
// pixel). Arithmetic coding makes a large plain picture a small file; a progressive one is coded
// in several scans (its frame header is SOF2).
std::string JpegBytesOfRows(int width, int height,
                            const std::function<void(int, std::vector<uint8_t>&)>& rgbRow,
                            int quality, bool arithmetic = false, bool progressive = false);

}  // namespace fixtures
