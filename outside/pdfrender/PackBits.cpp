#include "pdfrender/PackBits.h"

#include <bit>
#include <cstring>

namespace pdfrender {

namespace {

// Length of the run of equal bytes at p, at most limit.
inline std::size_t RunLength(const uint8_t* p, std::size_t limit) {
  const uint64_t pattern = 0x0101010101010101ULL * p[0];
  std::size_t n = 1;
  // 32 bytes a step while all match (blank paper is long runs of 0xFF), then 8 bytes a step, and
  // the first differing byte found from the differing bits.
  while (n + 32 <= limit) {
    uint64_t w[4];
    std::memcpy(w, p + n, 32);
    if (((w[0] ^ pattern) | (w[1] ^ pattern) | (w[2] ^ pattern) | (w[3] ^ pattern)) != 0) break;
    n += 32;
  }
  while (n + 8 <= limit) {
    uint64_t word;
    std::memcpy(&word, p + n, 8);
    const uint64_t differ = word ^ pattern;
    if (differ != 0) {
      if constexpr (std::endian::native == std::endian::little)
        return n + static_cast<std::size_t>(std::countr_zero(differ) / 8);
      break;
    }
    n += 8;
  }
  while (n < limit && p[n] == p[0]) ++n;
  return n;
}

// True when one of the positions p[0] to p[7] starts three equal bytes; reads p[0] to p[9].
inline bool RunOfThreeStartsIn8(const uint8_t* p) {
  uint64_t a, b, c;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + 1, 8);
  std::memcpy(&c, p + 2, 8);
  const uint64_t differ = (a ^ b) | (b ^ c);  // a zero byte where p[k] == p[k+1] == p[k+2]
  return ((differ - 0x0101010101010101ULL) & ~differ & 0x8080808080808080ULL) != 0;
}

}  // namespace

std::size_t PackBitsEncodeRow(const uint8_t* row, std::size_t size, uint8_t* out) {
  uint8_t* o = out;
  std::size_t i = 0;
  // Blank rows (most rows of a text page) in one sweep: nothing but runs of 128.
  if (size > 0 && RunLength(row, size) == size) {
    for (; size - i >= 128; i += 128) {
      *o++ = static_cast<uint8_t>(257 - 128);
      *o++ = row[0];
    }
    if (size - i >= 2) {
      *o++ = static_cast<uint8_t>(257 - (size - i));
      *o++ = row[0];
    } else if (size - i == 1) {
      *o++ = 0;
      *o++ = row[0];
    }
    return static_cast<std::size_t>(o - out);
  }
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
      // Eight positions at a time while none of them starts a run of three (photographs).
      if (i + 10 <= size && count + 8 <= 128 && !RunOfThreeStartsIn8(row + i)) {
        i += 8;
        count += 8;
        continue;
      }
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
