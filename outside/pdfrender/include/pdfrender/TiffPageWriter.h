#pragma once
// Writing rendered pages into a TIFF file that appears under its name only when complete.
//
// Layout, chosen for the whole path (render, write, read back by the bitmap printer, which puts
// each page into its own print document): one Deflate strip per page (zlib format, which TIFF
// and PDF both read), so that the print document carries a page's code as it is and nothing is
// decoded or compressed again after the render threads. Pages that paint only neutral grey (most
// text) are stored with one grey sample per pixel, pages of only black and white (text as a
// printer sets it) with one bit per pixel, colour pages as contiguous RGB; pages with
// pictures have horizontal differences taken first (TIFF predictor 2, which PDF reads too), which
// halves a photograph. Every page is a full-resolution page (SubfileType page) with its number,
// the page count and its resolution in dots per inch, so any TIFF reader opens the file, and the
// checksum of its strip (platform/StripChecksum.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pdfrender {

// One page, encoded and ready to be written.
struct EncodedPage {
  int width = 0;
  int height = 0;
  double dpi = 0;
  int samples = 3;                // 1: grey, 3: RGB
  int bits = 8;                   // per sample: 8, or 1 for a page of only black and white
  int predictor = 1;              // 1: none, 2: horizontal differences
  const uint8_t* code = nullptr;  // the page's one Deflate strip
  std::size_t size = 0;
};

class TiffPageWriter {
 public:
  // WhenComplete: nothing exists under path until Commit. Growing: the file is under path at once
  // and each page written is there for readers as soon as WritePage returns.
  enum class Placement { WhenComplete, Growing };
  // Opens a fresh file beside path (UTF-8) and, Growing, moves it under path. bigTiff selects the
  // 64-bit offsets a file above 4 GiB needs.
  static std::unique_ptr<TiffPageWriter> Create(const std::string& path, bool bigTiff,
                                                std::string* error,
                                                Placement placement = Placement::WhenComplete);
  ~TiffPageWriter();
  TiffPageWriter(const TiffPageWriter&) = delete;
  TiffPageWriter& operator=(const TiffPageWriter&) = delete;

  // Appends a page; pageNumber is 0-based.
  bool WritePage(const EncodedPage& page, int pageNumber, int pageCount);
  // Closes the file and renames it into place; false leaves nothing under the name (Growing: the
  // file is removed).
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
