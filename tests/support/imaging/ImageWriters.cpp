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

void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

namespace {

std::vector<uint32_t> PaletteOf(const Picture& p, std::size_t max) {
  std::vector<uint32_t> palette;
  for (uint32_t c : p.pixels) {
    bool known = false;
    for (uint32_t k : palette) known = known || k == c;
    if (!known) palette.push_back(c);
    if (palette.size() > max) throw std::runtime_error("too many colours for the palette");
  }
  return palette;
}

uint8_t IndexOf(const std::vector<uint32_t>& palette, uint32_t c) {
  for (std::size_t i = 0; i < palette.size(); ++i) {
    if (palette[i] == c) return static_cast<uint8_t>(i);
  }
  return 0;
}

uint32_t Pack(uint32_t c, uint32_t rMask, uint32_t gMask, uint32_t bMask) {
  auto scale = [](uint32_t value8, uint32_t mask) {
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    uint32_t max = mask >> shift;
    return ((value8 * max + 127) / 255) << shift;
  };
  return scale((c >> 16) & 0xFF, rMask) | scale((c >> 8) & 0xFF, gMask) | scale(c & 0xFF, bMask);
}

// RLE8 or RLE4 rows in file order (bottom-up), with runs and absolute stretches.
std::string RleData(const Picture& p, const std::vector<uint32_t>& palette, bool four) {
  std::string out;
  for (int fy = 0; fy < p.height; ++fy) {
    int y = p.height - 1 - fy;
    std::vector<uint8_t> idx(p.width);
    for (int x = 0; x < p.width; ++x) idx[x] = IndexOf(palette, p.At(x, y));
    int i = 0;
    while (i < p.width) {
      int run = 1;
      while (i + run < p.width && run < 255 && idx[i + run] == idx[i]) ++run;
      if (run >= 2) {
        out += static_cast<char>(run);
        out += static_cast<char>(four ? (idx[i] << 4 | idx[i]) : idx[i]);
        i += run;
        continue;
      }
      int j = i;
      while (j < p.width && j - i < 255 && !(j + 1 < p.width && idx[j] == idx[j + 1])) ++j;
      int n = j - i;
      if (n >= 3) {
        out += '\0';
        out += static_cast<char>(n);
        std::string bytes;
        if (four) {
          for (int k = 0; k < n; k += 2) {
            uint8_t hi = idx[i + k];
            uint8_t lo = k + 1 < n ? idx[i + k + 1] : 0;
            bytes += static_cast<char>(hi << 4 | lo);
          }
        } else {
          for (int k = 0; k < n; ++k) bytes += static_cast<char>(idx[i + k]);
        }
        if (bytes.size() % 2) bytes += '\0';
        out += bytes;
      } else {
        for (int k = 0; k < n; ++k) {
          out += '\1';
          out += static_cast<char>(four ? (idx[i + k] << 4 | idx[i + k]) : idx[i + k]);
        }
      }
      i = j;
    }
    out += '\0';
    out += '\0';
  }
  out += '\0';
  out += '\1';
  return out;
}

}  // namespace

Picture MakePicture(int w, int h, const std::function<uint32_t(int, int)>& colour) {
  Picture p{w, h, std::vector<uint32_t>(static_cast<std::size_t>(w) * h)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) p.pixels[static_cast<std::size_t>(y) * w + x] = colour(x, y);
  }
  return p;
}

Picture EightColourPattern(int w, int h) {
  return MakePicture(w, h, [](int x, int y) {
    int k = ((x / 3) + y) % 8;
    return static_cast<uint32_t>(((k & 4) ? 0xFF0000 : 0) | ((k & 2) ? 0xFF00 : 0) |
                                 ((k & 1) ? 0xFF : 0));
  });
}

Picture BilevelPattern(int w, int h) {
  return MakePicture(w, h, [w](int x, int y) {
    bool black = false;
    if (y % 40 < 12 && x > 100 && x < w - 100) black = (x / (1 + y % 7)) % 3 == 0;  // text-like
    if (y % 97 > 80 && x % 300 < 150) black = true;                                 // blocks
    if (x == y % w) black = true;                                                   // diagonal
    if (y % 200 == 199) black = true;                                               // full line
    return black ? 0x000000u : 0xFFFFFFu;
  });
}

std::string BmpBytes(const Picture& p, BmpKind kind) {
  int bpp = 24;
  uint32_t compression = 0;
  uint32_t headerSize = 40;
  bool topDown = false;
  uint32_t masks[3] = {0, 0, 0};
  switch (kind) {
    case BmpKind::k1Bit:
      bpp = 1;
      break;
    case BmpKind::k4Bit:
      bpp = 4;
      break;
    case BmpKind::k8Bit:
      bpp = 8;
      break;
    case BmpKind::k16Bit555:
      bpp = 16;
      masks[0] = 0x7C00, masks[1] = 0x3E0, masks[2] = 0x1F;
      break;
    case BmpKind::k16BitFields565:
      bpp = 16, compression = 3, masks[0] = 0xF800, masks[1] = 0x7E0, masks[2] = 0x1F;
      break;
    case BmpKind::k24Bit:
      break;
    case BmpKind::k32Bit:
      bpp = 32;
      masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
      break;
    case BmpKind::k32BitFields:
      bpp = 32, compression = 3, masks[0] = 0xFF00, masks[1] = 0xFF0000, masks[2] = 0xFF000000;
      break;
    case BmpKind::kRle8:
      bpp = 8, compression = 1;
      break;
    case BmpKind::kRle4:
      bpp = 4, compression = 2;
      break;
    case BmpKind::k24BitTopDown:
      topDown = true;
      break;
    case BmpKind::k24BitCoreHeader:
      headerSize = 12;
      break;
    case BmpKind::k32BitV5Header:
      bpp = 32, compression = 3, headerSize = 124;
      masks[0] = 0x3FF00000, masks[1] = 0xFFC00, masks[2] = 0x3FF;  // 10 bits a channel
      break;
  }
  std::vector<uint32_t> palette;
  if (bpp <= 8) palette = PaletteOf(p, std::size_t{1} << bpp);

  std::string pixels;
  if (compression == 1 || compression == 2) {
    pixels = RleData(p, palette, compression == 2);
  } else {
    std::size_t stride = ((static_cast<std::size_t>(p.width) * bpp + 31) / 32) * 4;
    for (int fy = 0; fy < p.height; ++fy) {
      int y = topDown ? fy : p.height - 1 - fy;
      std::string row(stride, '\0');
      for (int x = 0; x < p.width; ++x) {
        uint32_t c = p.At(x, y);
        switch (bpp) {
          case 1:
            row[x / 8] |= static_cast<char>(IndexOf(palette, c) << (7 - x % 8));
            break;
          case 4:
            row[x / 2] |= static_cast<char>(IndexOf(palette, c) << (x % 2 ? 0 : 4));
            break;
          case 8:
            row[x] = static_cast<char>(IndexOf(palette, c));
            break;
          case 16: {
            uint32_t v = Pack(c, masks[0], masks[1], masks[2]);
            row[2 * x] = static_cast<char>(v & 0xFF), row[2 * x + 1] = static_cast<char>(v >> 8);
            break;
          }
          case 24:
            row[3 * x] = static_cast<char>(c & 0xFF);
            row[3 * x + 1] = static_cast<char>((c >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<char>((c >> 16) & 0xFF);
            break;
          default: {
            uint32_t v = Pack(c, masks[0], masks[1], masks[2]);
            for (int b = 0; b < 4; ++b) row[4 * x + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
          }
        }
      }
      pixels += row;
    }
  }

  std::string header;
  if (headerSize == 12) {
    Put32(header, 12);
    Put16(header, p.width);
    Put16(header, p.height);
    Put16(header, 1);
    Put16(header, bpp);
  } else {
    Put32(header, headerSize);
    Put32(header, p.width);
    Put32(header, static_cast<uint32_t>(topDown ? -p.height : p.height));
    Put16(header, 1);
    Put16(header, bpp);
    Put32(header, compression);
    Put32(header, static_cast<uint32_t>(pixels.size()));
    Put32(header, 2835);
    Put32(header, 2835);
    Put32(header, static_cast<uint32_t>(palette.size()));
    Put32(header, 0);
    if (headerSize > 40) {
      Put32(header, masks[0]);
      Put32(header, masks[1]);
      Put32(header, masks[2]);
      Put32(header, 0);  // alpha mask
      header.resize(headerSize, '\0');
    }
  }
  std::string extra;
  if (headerSize == 40 && compression == 3) {
    Put32(extra, masks[0]);
    Put32(extra, masks[1]);
    Put32(extra, masks[2]);
  }
  for (uint32_t c : palette) {
    extra += static_cast<char>(c & 0xFF);
    extra += static_cast<char>((c >> 8) & 0xFF);
    extra += static_cast<char>((c >> 16) & 0xFF);
    if (headerSize != 12) extra += '\0';
  }
  std::string file = "BM";
  uint32_t offset = static_cast<uint32_t>(14 + header.size() + extra.size());
  Put32(file, static_cast<uint32_t>(offset + pixels.size()));
  Put32(file, 0);
  Put32(file, offset);
  return file + header + extra + pixels;
}

void WriteTiff(const std::filesystem::path& path, const std::vector<TiffPage>& pages) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) throw std::runtime_error("cannot write " + path.string());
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
    if (page.resolutionX > 0) {
      TIFFSetField(tif, TIFFTAG_XRESOLUTION, page.resolutionX);
      TIFFSetField(tif, TIFFTAG_YRESOLUTION, page.resolutionY);
      TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, page.unit);
    }
    if (page.compression == COMPRESSION_CCITTFAX3) {
      TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, page.group3Options);
    }
    if (page.fillOrder != 1) TIFFSetField(tif, TIFFTAG_FILLORDER, page.fillOrder);
    if (page.predictor != 1) TIFFSetField(tif, TIFFTAG_PREDICTOR, page.predictor);
    if (page.orientation != 1) TIFFSetField(tif, TIFFTAG_ORIENTATION, page.orientation);
    std::size_t rowBytes = 0;
    if (page.bilevel) {
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                   page.blackIsZero ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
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
      const uint32_t tw = 32, th = 32;
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, tw);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, th);
      if (page.bilevel) throw std::runtime_error("tiled pages are written in RGB only");
      const std::size_t samples = 3;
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
        if (TIFFWriteScanline(tif, row.data(), static_cast<uint32_t>(y), 0) < 0) {
          TIFFClose(tif);
          throw std::runtime_error("cannot write a TIFF row");
        }
      }
    }
    TIFFWriteDirectory(tif);
    ++number;
  }
  TIFFClose(tif);
}

std::string RawG3Bytes(const Picture& bilevel, bool twoD, bool lsbFirst) {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("g3strip-" + std::to_string(getpid()) + ".tif");
  TiffPage page{bilevel, COMPRESSION_CCITTFAX3, true};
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
int WriteToString(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}
}  // namespace

std::string GifBytes(const Picture& p, bool interlaced, int transparentIndex) {
  std::vector<uint32_t> palette = PaletteOf(p, 256);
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
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, p.width, p.height, bits, 0, map);
  if (transparentIndex >= 0) {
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
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
      for (int y = start[pass]; y < p.height; y += step[pass]) put(y);
    }
  } else {
    for (int y = 0; y < p.height; ++y) put(y);
  }
  // A second frame, which the reader must ignore.
  EGifPutImageDesc(gif, 0, 0, 1, 1, false, nullptr);
  line[0] = 0;
  EGifPutLine(gif, line.data(), 1);
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace fixtures
