#pragma once
// Writing rendered pages into a TIFF file that appears under its name only when complete.
//
// Layout, chosen for the whole path (render, write, read back by the bitmap printer, which draws
// the pixels into its own print document): 24-bit RGB, contiguous samples, PackBits (or none for
// pages it does not shrink, such as photographs), strips of 32 rows. PackBits is the cheapest code
// that still shrinks a text page some 20 times, and its encoding runs in the render threads, so the
// one writer only copies finished strips into the file. Deflate and LZW cost five to ten times as
// much per page and, on one writer, would pace the whole conversion; the reader decodes PackBits at
// memory speed. Pages that paint only neutral grey (most text) are drawn in grey and encoded from
// the grey values straight into the code of their RGB rows, which reads a third of the bytes; the
// file is the same RGB file either way. Strips of 32 rows (about 240 KB of pixels at 300 dpi on A4)
// keep the strip tables short and let a reader decode page by page or row by row. Every page is a
// full-resolution page (SubfileType page) with its number, the page count and its resolution in
// dots per inch, so any TIFF reader opens the file.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pdfrender {

constexpr int kRowsPerStrip = 32;

// Bytes to keep free in front of a page's pixels so that it can be encoded in place.
constexpr std::size_t EncodingSlack(int width, int height) {
  return static_cast<std::size_t>(height) * (static_cast<std::size_t>(width) * 3 / 128 + 1);
}

// One page, encoded and ready to be written; the code lies in the buffer the page was drawn in.
struct EncodedPage {
  int width = 0;
  int height = 0;
  double dpi = 0;
  bool packBits = true;                // false: the strips are the pixels themselves
  const uint8_t* code = nullptr;       // all strips, one after the other
  std::vector<std::size_t> stripEnds;  // end offset of each strip in code
};

// Encodes width x height RGB pixels, which lie at buffer + EncodingSlack(width, height), into
// the same buffer from its start: no second page-sized buffer is needed. The pixels are gone
// afterwards. The code never overtakes a row that is still to be read, because no row grows by
// more than its share of the slack. A page that PackBits would not shrink by a quarter (a
// photograph) is left as it is and written uncompressed: encoding it costs more than the bytes it
// saves, for the writer and for the reader.
void EncodePageInPlace(uint8_t* buffer, int width, int height, double dpi, EncodedPage& page);

// Encodes the RGB page whose pixels are the width x height grey values at gray (each repeated in
// all three samples) with PackBits into code, which holds at least EncodingSlack(width, height) +
// width * 3 * height bytes.
void EncodeGrayPageAsRgb(const uint8_t* gray, int width, int height, double dpi, uint8_t* code,
                         EncodedPage& page);

class TiffPageWriter {
 public:
  // Opens a temporary file beside path (UTF-8); nothing exists under path until Commit. bigTiff
  // selects the 64-bit offsets a file above 4 GiB needs.
  static std::unique_ptr<TiffPageWriter> Create(const std::string& path, bool bigTiff,
                                                std::string* error);
  ~TiffPageWriter();
  TiffPageWriter(const TiffPageWriter&) = delete;
  TiffPageWriter& operator=(const TiffPageWriter&) = delete;

  // Appends a page; pageNumber is 0-based.
  bool WritePage(const EncodedPage& page, int pageNumber, int pageCount);
  // Closes the file and renames it into place; false leaves nothing under the name.
  bool Commit();
  const std::string& Error() const { return error_; }

 private:
  TiffPageWriter() = default;
  void Discard();

  struct Handle;
  std::unique_ptr<Handle> tiff_;
  std::string path_;
  std::string tempPath_;
  std::string error_;
};

}  // namespace pdfrender
