/*
 * Writes TIFF, raw G3, JPEG and GIF fixtures from in-memory Pictures through libtiff, libjpeg and
 * giflib. WriteTiff writes one directory per TiffPage, in strips or tiles; RawG3Bytes goes through
 * it and a temporary file to take out the encoder's strip; JpegBytes feeds JpegBytesOfRows;
 * GifBytes builds its colour table with PaletteOf and IndexOf and collects giflib's output in a
 * string.
 */
#include "ImageWriters.h"

#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <tiffio.h>

namespace fixtures {

void WriteTiff(const std::filesystem::path& path, const std::vector<TiffPage>& pages) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) throw std::runtime_error("cannot write " + path.string());
  // Page index from 0; it is written, with the page count, only when there are several pages.
  uint16_t number = 0;
  for (const TiffPage& page : pages) {
    const Picture& p = page.picture;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(p.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(p.height));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, page.compression);
    if (pages.size() > 1) {
      TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
      TIFFSetField(tif, TIFFTAG_PAGENUMBER, number, static_cast<uint16_t>(pages.size()));
    }
    // A resolutionX of 0 or less leaves out all three resolution tags.
    if (page.resolutionX > 0) {
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, page.resolutionX);
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, page.resolutionY);
      TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, page.unit);
    }
    if (page.compression == COMPRESSION_CCITTFAX3) {
      TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, page.group3Options);
    }
    // Fields left at 1 are not written at all.
    if (page.fillOrder != 1) TIFFSetField(tif, TIFFTAG_FILLORDER, page.fillOrder);
    if (page.predictor != 1) TIFFSetField(tif, TIFFTAG_PREDICTOR, page.predictor);
    if (page.orientation != 1) TIFFSetField(tif, TIFFTAG_ORIENTATION, page.orientation);
    std::size_t rowBytes = 0;
    if (page.bilevel) {
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                   page.blackIsZero ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
      // Eight pixels a byte, rounded up: a width of 10 takes 2 bytes.
      rowBytes = (p.width + 7) / 8;
    } else if (page.grey) {
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      rowBytes = static_cast<std::size_t>(p.width);
    } else {
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      rowBytes = static_cast<std::size_t>(p.width) * 3;
    }
    // Builds one stored row. For bilevel pages any colour but pure black counts as white, and a
    // bit is set for black on min-is-white pages and for white on min-is-black ones; grey rows
    // keep the red byte.
    auto rowOf = [&](int y, std::vector<uint8_t>& row) {
      row.assign(rowBytes, 0);
      for (int x = 0; x < p.width; ++x) {
        uint32_t c = p.At(x, y);
        if (page.bilevel) {
          if (((c & 0xFFFFFF) == 0) != page.blackIsZero)
            row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        } else if (page.grey) {
          row[x] = static_cast<uint8_t>(c >> 16);
        } else {
          row[3 * x] = static_cast<uint8_t>(c >> 16);
          row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
          row[3 * x + 2] = static_cast<uint8_t>(c);
        }
      }
    };
    std::vector<uint8_t> row;
    if (page.tiled) {
      // Tiles are 32 by 32; where a tile reaches past the right or bottom edge it keeps the zeros
      // it was cleared to.
      const uint32_t tw = 32, th = 32;
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, tw);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, th);
      if (page.bilevel) throw std::runtime_error("tiled pages are written in RGB only");
      const std::size_t samples = 3;
      // TIFFTileSize follows the tags set so far: 32 * 32 * 3 = 3072 bytes for an RGB page.
      std::vector<uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(tif)), 0);
      for (uint32_t ty = 0; ty < static_cast<uint32_t>(p.height); ty += th) {
        for (uint32_t tx = 0; tx < static_cast<uint32_t>(p.width); tx += tw) {
          std::fill(tile.begin(), tile.end(), 0);
          for (uint32_t y = 0; y < th && ty + y < static_cast<uint32_t>(p.height); ++y) {
            for (uint32_t x = 0; x < tw && tx + x < static_cast<uint32_t>(p.width); ++x) {
              uint32_t c = p.At(static_cast<int>(tx + x), static_cast<int>(ty + y));
              uint8_t* t = tile.data() + (y * tw + x) * samples;
              t[0] = static_cast<uint8_t>(c >> 16), t[1] = static_cast<uint8_t>(c >> 8),
              t[2] = static_cast<uint8_t>(c);
            }
          }
          TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
        }
      }
    } else {
      TIFFSetField(
          tif, TIFFTAG_ROWSPERSTRIP,
          // Fax pages in one strip, as fax programs write them; others in strips of 16 rows.
          page.bilevel || page.oneStrip ? static_cast<uint32_t>(p.height) : 16u);
      for (int y = 0; y < p.height; ++y) {
        rowOf(y, row);
        // A failing row closes the file before throwing.
        if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) {
          TIFFClose(tif);
          throw std::runtime_error("cannot write a TIFF row");
        }
      }
    }
    // Ends this page's directory, so the fields set for the next page go into a new one.
    TIFFWriteDirectory(tif);
    ++number;
  }
  TIFFClose(tif);
}

// Writes a one-page bilevel G3 TIFF to a temporary file named by the process id, reads back strip
// 0, which holds the whole page because bilevel pages are written in one strip, and removes the
// file.
std::string RawG3Bytes(const Picture& bilevel, bool twoD, bool lsbFirst) {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("g3strip-" + std::to_string(getpid()) + ".tif");
  TiffPage page{bilevel, COMPRESSION_CCITTFAX3, true};
  // Two-dimensional coding when asked, else one-dimensional; the fill order decides which bit of
  // each byte comes first.
  page.group3Options = twoD ? GROUP3OPT_2DENCODING : 0;
  page.fillOrder = lsbFirst ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB;
  WriteTiff(path, {page});
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  // Raw strip bytes come in the file's fill order.
  std::string data(static_cast<std::size_t>(TIFFRawStripSize(tif, 0)), '\0');
  TIFFReadRawStrip(tif, 0, data.data(), static_cast<tmsize_t>(data.size()));
  TIFFClose(tif);
  std::filesystem::remove(path);
  return data;
}

std::string JpegBytes(const Picture& p, int quality) {
  return JpegBytesOfRows(
      p.width, p.height,
      [&p](int y, std::vector<uint8_t>& row) {
        for (int x = 0; x < p.width; ++x) {
          uint32_t c = p.At(x, y);
          row[3 * x] = static_cast<uint8_t>(c >> 16);
          row[3 * x + 1] = static_cast<uint8_t>(c >> 8);
          row[3 * x + 2] = static_cast<uint8_t>(c);
        }
      },
      quality);
}

namespace {
// giflib's output callback: appends each block to the string given to EGifOpen and reports all of
// it as written.
int WriteToString(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}
}  // namespace

std::string GifBytes(const Picture& p, bool interlaced, int transparentIndex) {
  std::vector<uint32_t> palette = PaletteOf(p, 256);
  // Smallest table size in bits that holds the palette, at least 1: 5 colours give 3 bits and a
  // table of 8 entries.
  int bits = 1;
  while ((1 << bits) < static_cast<int>(palette.size())) ++bits;
  std::string out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToString, &error);
  ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
  for (std::size_t i = 0; i < palette.size(); ++i) {
    map->Colors[i].Red = static_cast<GifByteType>(palette[i] >> 16);
    map->Colors[i].Green = static_cast<GifByteType>(palette[i] >> 8);
    map->Colors[i].Blue = static_cast<GifByteType>(palette[i]);
  }
  // Marks the file as GIF89, the version that has the graphics control extension.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, p.width, p.height, bits, 0, map);
  if (transparentIndex >= 0) {
    // Flags 1 set the transparency flag, the two delay bytes are 0, and the last byte is the
    // transparent index.
    GifByteType gce[4] = {1, 0, 0, static_cast<GifByteType>(transparentIndex)};
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce);
  }
  EGifPutImageDesc(gif, 0, 0, p.width, p.height, interlaced, nullptr);
  std::vector<GifPixelType> line(p.width);
  auto put = [&](int y) {
    for (int x = 0; x < p.width; ++x) line[x] = IndexOf(palette, p.At(x, y));
    EGifPutLine(gif, line.data(), p.width);
  };
  if (interlaced) {
    // GIF's four interlace passes: every 8th row from 0, every 8th from 4, every 4th from 2, every
    // 2nd from 1; 10 rows go out as 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = start[pass]; y < p.height; y += step[pass]) put(y);
    }
  } else {
    for (int y = 0; y < p.height; ++y) put(y);
  }
  // A second frame, which the reader must ignore.
  EGifPutImageDesc(gif, 0, 0, 1, 1, false, nullptr);
  // The extra frame's one pixel reuses line with index 0, so the picture must be at least one
  // pixel wide.
  line[0] = 0;
  EGifPutLine(gif, line.data(), 1);
  // Closing writes the GIF trailer, the last bytes to reach out.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

}  // namespace fixtures
