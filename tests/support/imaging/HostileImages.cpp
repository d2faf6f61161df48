/*
 * Builds hostile images: a real progressive JPEG whose frame header is then rewritten, raw G3 data
 * assembled bit by bit through BitWriter, and a G4 TIFF whose one strip is raw bytes that bypass
 * libtiff's encoder.
 */
#include "HostileImages.h"

#include <tiffio.h>

#include <vector>

#include "JpegWriter.h"

namespace fixtures {
namespace {

// Packs '0' and '1' characters into bytes, first bit highest; Bytes pads the last byte with zeros,
// so Put("101") then Bytes gives 0xA0.
class BitWriter {
 public:
  void Put(const std::string& bits) {
    for (char bit : bits) {
      current_ = static_cast<unsigned char>((current_ << 1) | (bit == '1'));
      if (++used_ == 8) Flush();
    }
  }
  std::string Bytes() {
    while (used_ != 0) Put("0");
    return bytes_;
  }

 private:
  void Flush() {
    bytes_ += static_cast<char>(current_);
    current_ = 0;
    used_ = 0;
  }
  std::string bytes_;
  unsigned char current_ = 0;
  int used_ = 0;
};

}  // namespace

std::string HugeProgressiveJpeg() {
  std::string bytes = JpegBytesOfRows(
      16, 16, [](int, std::vector<uint8_t>& row) { row.assign(row.size(), 128); }, 75, false, true);
  const auto sof = bytes.find("\xFF\xC2");
  if (sof == std::string::npos) return {};
  // Each size is two bytes, high byte first, after the marker, length and precision bytes: 45000
  // >> 8 is 175 and 45000 & 0xFF is 200.
  for (std::size_t at : {sof + 5, sof + 7}) {  // height, then width
    bytes[at] = static_cast<char>(45000 >> 8);
    bytes[at + 1] = static_cast<char>(45000 & 0xFF);
  }
  return bytes;
}

std::string WideRawG3(int lines) {
  BitWriter out;
  const std::string eol = "000000000001";
  // The bit after an end-of-line code selects the next line's coding, 1 for one-dimensional and 0
  // for two-dimensional; the first line's runs add to 6 * 2560 + 1024 + 0 = 16384.
  out.Put(eol + "1");
  for (int i = 0; i < 6; ++i) out.Put("000000011111");  // white 2560 (extended make-up)
  out.Put("011010101");                                 // white 1024
  out.Put("00110101");                                  // white 0
  for (int line = 1; line < lines; ++line) out.Put(eol + "0" + "1");  // V0
  return out.Bytes();
}

bool WriteWideG4Tiff(const std::filesystem::path& path, uint32_t rows) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (tiff == nullptr) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 30'000'000u);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, rows);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
  // One 0xFF byte holds eight one-bit rows, so 800 rows take 100 bytes.
  std::string code(rows / 8, '\xFF');
  code += std::string("\x00\x10\x01\x00\x10\x01", 6);  // EOFB
  const bool written =
      TIFFWriteRawStrip(tiff, 0, code.data(), static_cast<tmsize_t>(code.size())) ==
      static_cast<tmsize_t>(code.size());
  TIFFClose(tiff);
  return written;
}

}  // namespace fixtures
