#pragma once
// PackBits (TIFF compression 32773), the encoding of the rendered pages.
#include <cstddef>
#include <cstdint>

namespace pdfrender {

// The most bytes the code of one row of rowBytes bytes can take.
constexpr std::size_t PackBitsRowBound(std::size_t rowBytes) {
  return rowBytes + rowBytes / 128 + 1;
}

// Writes the code of one row (rows are never packed across their boundary) to out, which holds at
// least PackBitsRowBound(size) bytes; returns the bytes written.
std::size_t PackBitsEncodeRow(const uint8_t* row, std::size_t size, uint8_t* out);

// Writes the code of the RGB row whose pixels are the grey values at gray, each repeated in all
// three samples, to out, which holds at least PackBitsRowBound(3 * pixels) bytes; returns the bytes
// written. Encoding from the grey row reads a third of the bytes.
std::size_t PackBitsEncodeGrayRowAsRgb(const uint8_t* gray, std::size_t pixels, uint8_t* out);

}  // namespace pdfrender
