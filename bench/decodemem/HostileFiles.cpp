/*
 * Writes image files that make decoders face large declared sizes with little or broken data. They
 * are a JPEG cut short, an arithmetic-coded JPEG, an RLE8 BMP ended early, a GIF with almost no
 * data, and two single-strip TIFFs. Every picture declares kSide by kSide pixels. WriteAll makes
 * the folder and writes all of them.
 */
#include "HostileFiles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include <tiffio.h>

#include "ImageWriters.h"

namespace hostile {
namespace {

// A soft grey pattern, row by row.
void PatternRow(int y, int components, std::vector<uint8_t>& row) {
  // Each pixel is 128 or 192, alternating in 500-pixel blocks, and the component index shifts the
  // parity. At x=0, y=0 the red value is 128 and green is 192; at x=500 red becomes 192.
  row.resize(static_cast<std::size_t>(kSide) * components);
  for (int x = 0; x < kSide; ++x) {
    for (int c = 0; c < components; ++c) {
      row[static_cast<std::size_t>(x) * components + c] =
          static_cast<uint8_t>(128 + ((x / 500 + y / 500 + c) % 2) * 64);
    }
  }
}

std::string Jpeg(bool arithmetic) {
  return fixtures::JpegBytesOfRows(
      kSide, kSide, [](int y, std::vector<uint8_t>& row) { PatternRow(y, 3, row); }, 50,
      arithmetic);
}

// 8-bit RLE: a few runs, then "end of bitmap"; the rest of the picture is never described.
std::string RleBmp() {
  // 200 runs of 255 pixels describe 51000 pixels, then one end of line and the end of bitmap; the
  // pixel data is 404 bytes.
  std::string pixels;
  for (int i = 0; i < 200; ++i) {
    pixels += static_cast<char>(255);  // a run of 255 pixels of colour 1
    pixels += static_cast<char>(1);
  }
  pixels += std::string("\0\0", 2);  // end of line
  pixels += std::string("\0\1", 2);  // end of bitmap
  std::string header;
  // A 40-byte info header: size, width, height, one plane, 8 bits per pixel, compression, data
  // size, two resolutions, colours used and important colours.
  fixtures::Put32(header, 40);
  fixtures::Put32(header, kSide);
  fixtures::Put32(header, kSide);
  fixtures::Put16(header, 1);
  fixtures::Put16(header, 8);
  fixtures::Put32(header, 1);  // BI_RLE8
  fixtures::Put32(header, static_cast<uint32_t>(pixels.size()));
  fixtures::Put32(header, 2835);
  fixtures::Put32(header, 2835);
  fixtures::Put32(header, 2);  // colours used
  fixtures::Put32(header, 0);
  const std::string palette("\xFF\xFF\xFF\0\x40\x40\x40\0", 8);
  std::string file = "BM";
  // The offset is 14 + 40 + 8 = 62, so the file size field holds 62 + 404 = 466.
  const uint32_t offset = static_cast<uint32_t>(14 + header.size() + palette.size());
  fixtures::Put32(file, static_cast<uint32_t>(offset + pixels.size()));
  fixtures::Put32(file, 0);
  fixtures::Put32(file, offset);
  return file + header + palette + pixels;
}

// Screen and frame of 12000 x 12000, two colours, image data of a clear code and the end code.
std::string TinyGif() {
  std::string gif = "GIF89a";
  fixtures::Put16(gif, kSide);
  fixtures::Put16(gif, kSide);
  gif += std::string("\x80\0\0", 3);            // global table of 2 colours
  gif += std::string("\xFF\xFF\xFF\0\0\0", 6);  // white, black
  gif += ',';                                   // image descriptor
  fixtures::Put16(gif, 0);
  fixtures::Put16(gif, 0);
  fixtures::Put16(gif, kSide);
  fixtures::Put16(gif, kSide);
  gif += '\0';
  gif += std::string("\x02\x02\x44\x01\0", 5);  // code size 2; clear (4), end (5)
  gif += ';';
  return gif;
}

void Tiff(const std::filesystem::path& path, bool fax) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) throw std::runtime_error("cannot write " + path.string());
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(kSide));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(kSide));
  // One strip holds all rows, so a reader that loads a whole strip meets the full declared size at
  // once.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(kSide));
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  std::vector<uint8_t> row;
  if (fax) {
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  } else {
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  }
  for (int y = 0; y < kSide; ++y) {
    if (fax) {
      // A fax row is (kSide + 7) / 8 bytes of 1-bit pixels. With min-is-white, 0 is white and 0xFF
      // black, so four black rows come every 1000 rows.
      row.assign((kSide + 7) / 8, 0);
      if (y % 1000 < 4) row.assign(row.size(), 0xFF);  // a black line now and then
    } else {
      PatternRow(y, 3, row);
    }
    // On a failed row the handle is closed before the exception leaves the function.
    if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) {
      TIFFClose(tif);
      throw std::runtime_error("cannot write " + path.string());
    }
  }
  TIFFClose(tif);
}

}  // namespace

void WriteAll(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::string cut = Jpeg(false);
  // The encoded JPEG is cut to 80 KiB and an end marker (FF D9) is appended, so its scan data
  // stops early but the file still ends like a complete JPEG.
  cut.resize(80 * 1024);
  fixtures::WriteFile(folder / "cut.jpg", cut + "\xFF\xD9");
  fixtures::WriteFile(folder / "arith.jpg", Jpeg(true));
  fixtures::WriteFile(folder / "rle.bmp", RleBmp());
  fixtures::WriteFile(folder / "tiny.gif", TinyGif());
  Tiff(folder / "g4.tif", true);
  Tiff(folder / "lzw.tif", false);
}

}  // namespace hostile
