#include "pdfrender/PackBits.h"

#include <cstring>

namespace pdfrender {

namespace {

// Length of the run of equal bytes at p, at most limit.
inline std::size_t RunLength(const uint8_t* p, std::size_t limit) {
  const uint8_t value = p[0];
  std::size_t n = 1;
  // Whole 8-byte words first: blank paper is long runs of 0xFF.
  uint64_t pattern = 0x0101010101010101ULL * value;
  while (n + 8 <= limit) {
    uint64_t word;
    std::memcpy(&word, p + n, 8);
    if (word != pattern) break;
    n += 8;
  }
  while (n < limit && p[n] == value) ++n;
  return n;
}

}  // namespace

std::size_t PackBitsEncodeRow(const uint8_t* row, std::size_t size, uint8_t* out) {
  uint8_t* o = out;
  std::size_t i = 0;
  while (i < size) {
    const std::size_t left = size - i;
    const std::size_t run = RunLength(row + i, left < 128 ? left : 128);
    if (run >= 3) {
      *o++ = static_cast<uint8_t>(257 - run);  // -(run - 1) as a signed byte
      *o++ = row[i];
      i += run;
      continue;
    }
    // A literal stretch up to the next run of three equal bytes, at most 128 bytes.
    const std::size_t start = i;
    std::size_t count = 0;
    while (i < size && count < 128) {
      if (i + 2 < size && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
      ++i;
      ++count;
    }
    *o++ = static_cast<uint8_t>(count - 1);
    std::memcpy(o, row + start, count);
    o += count;
  }
  return static_cast<std::size_t>(o - out);
}

}  // namespace pdfrender
