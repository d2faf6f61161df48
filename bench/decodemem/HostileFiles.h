#pragma once
// Small files whose headers claim pictures far larger than their data, written without ever
// holding such a picture in memory.
#include <filesystem>

namespace hostile {

// The side every hostile picture claims.
constexpr int kSide = 12000;

// Writes them all into `folder`: cut.jpg (a 12000 x 12000 JPEG cut after 80 KB), arith.jpg (a
// whole 12000 x 12000 JPEG, arithmetic coded), rle.bmp, tiny.gif, g4.tif (a 1-bit fax page in
// one strip) and lzw.tif (an RGB page in one strip).
void WriteAll(const std::filesystem::path& folder);

}  // namespace hostile
