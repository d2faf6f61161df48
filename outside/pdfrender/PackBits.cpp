#include "pdfrender/PackBits.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pdfrender {

namespace {

// Runs shorter than this stay inside literals. Anti-aliased text is mostly grey pixels, three equal
// bytes each: coding each as a run of its own saves a byte but costs a step per pixel, which made
// the encoder the slowest stage of a text page.
constexpr std::size_t kShortestRun = 8;

// Length of the run of equal bytes at p, at most limit (limit >= 1).
inline std::size_t RunLength(const uint8_t* p, std::size_t limit) {
  // Short runs (the edges of glyphs) are the common case inside text.
  if (limit < 2 || p[1] != p[0]) return 1;
  if (limit < 3 || p[2] != p[0]) return 2;
  std::size_t n = 3;
#if defined(__SSE2__)
  const __m128i pattern = _mm_set1_epi8(static_cast<char>(p[0]));
  while (n + 16 <= limit) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
    const unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, pattern)));
    if (equal != 0xFFFF) return n + static_cast<std::size_t>(std::countr_zero(~equal));
    n += 16;
  }
#else
  const uint64_t pattern = 0x0101010101010101ULL * p[0];
  while (n + 8 <= limit) {
    uint64_t word;
    std::memcpy(&word, p + n, 8);
    if (word != pattern) break;
    n += 8;
  }
#endif
  while (n < limit && p[n] == p[0]) ++n;
  return n;
}

#if defined(__SSE2__)
// Bit k set where p[k] == p[k + 1], for k from 0 to 63; reads p[0] to p[64].
inline uint64_t EqualToNext64(const uint8_t* p) {
  uint64_t mask = 0;
  for (int part = 0; part < 4; ++part) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part + 1));
    mask |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))))
            << (16 * part);
  }
  return mask;
}
#endif

// The first position from `from` on, below limit, where kRun equal values of the row start; limit
// when there is none. Rows are scanned 64 neighbours at a time, so that a stretch of anti-aliased
// text costs a few instructions per 60 bytes.
template <std::size_t kRun>
inline std::size_t NextRunStart(const uint8_t* row, std::size_t size, std::size_t from,
                                std::size_t limit) {
  static_assert(kRun >= 2 && kRun <= 16);
  std::size_t p = from;
  // Most literals in text are short: the next few positions are tried one by one first.
  for (const std::size_t near = from + 4 < limit ? from + 4 : limit; p < near && p + kRun <= size;
       ++p) {
    if (RunLength(row + p, kRun) == kRun) return p;
  }
#if defined(__SSE2__)
  constexpr std::size_t kNeighbours = kRun - 1;    // equal neighbours a run needs
  constexpr std::size_t kStep = 65 - kNeighbours;  // starts whose run lies inside the 64 bits
  while (p < limit && p + 65 <= size) {
    uint64_t runs = EqualToNext64(row + p);
    for (std::size_t have = 1; have < kNeighbours;) {
      const std::size_t shift = have < kNeighbours - have ? have : kNeighbours - have;
      runs &= runs >> shift;
      have += shift;
    }
    runs &= (uint64_t{1} << kStep) - 1;
    if (runs != 0) {
      const std::size_t found = p + static_cast<std::size_t>(std::countr_zero(runs));
      return found < limit ? found : limit;
    }
    p += kStep;
  }
#endif
  for (; p < limit && p + kRun <= size; ++p) {
    if (RunLength(row + p, kRun) == kRun) return p;
  }
  return limit;
}

// Codes a run of count bytes of value (count >= 1).
inline uint8_t* PutRun(uint8_t* o, std::size_t count, uint8_t value) {
  for (; count >= 128; count -= 128) {
    *o++ = static_cast<uint8_t>(257 - 128);  // -(128 - 1) as a signed byte
    *o++ = value;
  }
  if (count >= 2) {
    *o++ = static_cast<uint8_t>(257 - count);
    *o++ = value;
  } else if (count == 1) {
    *o++ = 0;
    *o++ = value;
  }
  return o;
}

// Copies a literal of at most 128 bytes word by word: short copies are the common case, and the
// library's copy starts slowly.
inline void CopyShort(uint8_t* to, const uint8_t* from, std::size_t count) {
#if defined(__SSE2__)
  // Intrinsics, so that the compiler does not turn the loop back into a call of the library copy.
  for (; count >= 16; count -= 16, to += 16, from += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
#endif
  if (count > 0) std::memcpy(to, from, count);
}

// Codes count literal bytes in stretches of at most 128.
inline uint8_t* PutLiteral(uint8_t* o, const uint8_t* bytes, std::size_t count) {
  for (std::size_t done = 0; done < count;) {
    const std::size_t chunk = count - done < 128 ? count - done : 128;
    *o++ = static_cast<uint8_t>(chunk - 1);
    CopyShort(o, bytes + done, chunk);
    o += chunk;
    done += chunk;
  }
  return o;
}

}  // namespace

std::size_t PackBitsEncodeRow(const uint8_t* row, std::size_t size, uint8_t* out) {
  uint8_t* o = out;
  std::size_t i = 0;
  while (i < size) {
    const std::size_t left = size - i;
    // Blank rows (most rows of a text page) go in one sweep.
    const std::size_t run = RunLength(row + i, left);
    if (run >= kShortestRun || run == left) {
      o = PutRun(o, run, row[i]);
      i += run;
      continue;
    }
    // A literal stretch of at most 128 bytes, up to where the next long run starts.
    const std::size_t end =
        NextRunStart<kShortestRun>(row, size, i + 1, left < 128 ? size : i + 128);
    o = PutLiteral(o, row + i, end - i);
    i = end;
  }
  return static_cast<std::size_t>(o - out);
}

std::size_t PackBitsEncodeGrayRowAsRgb(const uint8_t* gray, std::size_t pixels, uint8_t* out) {
  uint8_t* o = out;
  std::size_t i = 0;
  uint8_t expanded[3 * 128 + 1];  // one byte more for the last four-byte store
  while (i < pixels) {
    const std::size_t left = pixels - i;
    // Three grey pixels are nine equal bytes: long enough to end a literal.
    const std::size_t run = RunLength(gray + i, left);
    if (run >= 3 || run == left) {
      o = PutRun(o, 3 * run, gray[i]);
      i += run;
      continue;
    }
    const std::size_t end = NextRunStart<3>(gray, pixels, i + 1, left < 128 ? pixels : i + 128);
    for (std::size_t k = i; k < end; ++k) {
      // Four bytes stored, three kept: the next pixel overwrites the fourth.
      const uint32_t rgb = 0x01010101u * gray[k];
      std::memcpy(expanded + 3 * (k - i), &rgb, 4);
    }
    o = PutLiteral(o, expanded, 3 * (end - i));
    i = end;
  }
  return static_cast<std::size_t>(o - out);
}

}  // namespace pdfrender
