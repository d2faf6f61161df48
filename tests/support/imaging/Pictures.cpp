/*
 * Builds in-memory test pictures and encodes them as Windows bitmaps byte by byte. MakePicture
 * fills a row-major pixel vector from a colour function, which both patterns use. BmpBytes derives
 * depth, compression, header size and masks from the kind, gathers a palette with PaletteOf for
 * depths up to 8, and encodes rows as indexes, masked values through Pack, or RleData runs. It
 * then puts the file header, info header, masks and palette in front.
 */
#include "Pictures.h"

#include <fstream>
#include <stdexcept>

namespace fixtures {

// Little-endian: Put16(s, 0x1234) appends 0x34 then 0x12, and Put32 writes its low half first.
void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// The size check follows each insert, so exactly max colours pass and the first extra colour
// throws.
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

// The first match wins; a colour missing from the palette gets index 0, the same as the first
// colour.
uint8_t IndexOf(const std::vector<uint32_t>& palette, uint32_t c) {
  for (std::size_t i = 0; i < palette.size(); ++i) {
    if (palette[i] == c) return static_cast<uint8_t>(i);
  }
  return 0;
}

namespace {

// Scales each 8-bit channel to its mask's width with rounding and shifts it into place; each mask
// must be non-zero. For 0x7C00, shift 10 and max 31: 255 gives (7905 + 127) / 255 = 31, 128 gives
// 16.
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
      // Two to 255 equal indexes become a run of count and index; RLE4 repeats the index in both
      // nibbles so every pixel of the run gets it.
      int run = 1;
      while (i + run < p.width && run < 255 && idx[i + run] == idx[i]) ++run;
      if (run >= 2) {
        out += static_cast<char>(run);
        out += static_cast<char>(four ? (idx[i] << 4 | idx[i]) : idx[i]);
        i += run;
        continue;
      }
      // Otherwise the stretch reaches up to the next pair of equal indexes: indexes 5 5 5 2 7 9 9
      // code as 3 5, 1 2, 1 7, 2 9, then 0 0.
      int j = i;
      while (j < p.width && j - i < 255 && !(j + 1 < p.width && idx[j] == idx[j + 1])) ++j;
      int n = j - i;
      // Absolute mode needs at least 3 pixels, since 0 followed by 0, 1 or 2 is an escape; shorter
      // stretches go out as runs of one.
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
        // Absolute data is padded to an even number of bytes.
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
    // 0 0 ends each row and 0 1 ends the bitmap.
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
    // Colours change every 3 pixels and move by one each row; bits 4, 2, 1 of k give red, green,
    // blue: x 7, y 1 gives k 3, 0x00FFFF.
    int k = ((x / 3) + y) % 8;
    return static_cast<uint32_t>(((k & 4) ? 0xFF0000 : 0) | ((k & 2) ? 0xFF00 : 0) |
                                 ((k & 1) ? 0xFF : 0));
  });
}

Picture BilevelPattern(int w, int h) {
  return MakePicture(w, h, [w](int x, int y) {
    // Later rules override earlier ones, and every pixel is pure black or pure white.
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
  // Only depths up to 8 get a palette, of at most 2^bpp colours, so a picture with more colours
  // throws.
  if (bpp <= 8) palette = PaletteOf(p, std::size_t{1} << bpp);

  std::string pixels;
  if (compression == 1 || compression == 2) {
    pixels = RleData(p, palette, compression == 2);
  } else {
    // Rows are padded to 4 bytes: 5 pixels of 24 bits take (120 + 31) / 32 * 4 = 16 bytes.
    std::size_t stride = ((static_cast<std::size_t>(p.width) * bpp + 31) / 32) * 4;
    for (int fy = 0; fy < p.height; ++fy) {
      // Rows are stored bottom-up unless top-down, which the header marks by a negative height.
      int y = topDown ? fy : p.height - 1 - fy;
      std::string row(stride, '\0');
      for (int x = 0; x < p.width; ++x) {
        uint32_t c = p.At(x, y);
        switch (bpp) {
          case 1:
            // The leftmost pixel takes the byte's highest bit, or its high nibble at 4 bits.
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
            // 24-bit pixels are stored blue, green, red.
            row[3 * x] = static_cast<char>(c & 0xFF);
            row[3 * x + 1] = static_cast<char>((c >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<char>((c >> 16) & 0xFF);
            break;
          default: {
            // 32-bit values go out low byte first: with the k32Bit masks, blue, green, red, then
            // 0.
            uint32_t v = Pack(c, masks[0], masks[1], masks[2]);
            for (int b = 0; b < 4; ++b) row[4 * x + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
          }
        }
      }
      pixels += row;
    }
  }

  std::string header;
  // The 12-byte core header holds 16-bit sizes and no compression fields.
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
    // Headers larger than 40 bytes carry the masks themselves and are zero-filled to their full
    // size.
    if (headerSize > 40) {
      Put32(header, masks[0]);
      Put32(header, masks[1]);
      Put32(header, masks[2]);
      Put32(header, 0);  // alpha mask
      header.resize(headerSize, '\0');
    }
  }
  std::string extra;
  // A 40-byte header with bit fields is followed by its three masks.
  if (headerSize == 40 && compression == 3) {
    Put32(extra, masks[0]);
    Put32(extra, masks[1]);
    Put32(extra, masks[2]);
  }
  // Palette entries are blue, green, red, plus a zero byte except after the core header.
  for (uint32_t c : palette) {
    extra += static_cast<char>(c & 0xFF);
    extra += static_cast<char>((c >> 8) & 0xFF);
    extra += static_cast<char>((c >> 16) & 0xFF);
    if (headerSize != 12) extra += '\0';
  }
  std::string file = "BM";
  // Pixels start after the 14-byte file header, the info header, masks and palette: at 54 for a
  // plain 24-bit file.
  uint32_t offset = static_cast<uint32_t>(14 + header.size() + extra.size());
  Put32(file, static_cast<uint32_t>(offset + pixels.size()));
  Put32(file, 0);
  Put32(file, offset);
  return file + header + extra + pixels;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace fixtures
