/*
 * Builds picture files in memory byte by byte: bitmaps and TIFFs whose headers claim sizes their
 * data lacks, uncompressed little-endian RGB TIFFs of several pages, single-frame GIFs and raw G3
 * fax lines. TiffClaiming builds a TIFF with TiffBytes and then rewrites its size entries in
 * place. GifBytes and RawG3Bytes pack their codes through BitWriter, which adds bytes as bits
 * arrive. Set32 overwrites bytes already written, so offsets can be patched once later data has
 * been placed.
 */
#include "PictureFiles.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace winpictures {
namespace {

using fixtures::Put16;
using fixtures::Put32;

// Replaces the four bytes at `at` with v as Put32 encodes it, so `at` must already lie at least
// four bytes before the end of s.
void Set32(std::string& s, std::size_t at, uint32_t v) {
  std::string bytes;
  Put32(bytes, v);
  s.replace(at, 4, bytes);
}

// Bits into bytes, most significant first (fax) or least significant first (GIF's LZW codes).
class BitWriter {
 public:
  explicit BitWriter(bool msbFirst) : msbFirst_(msbFirst) {}
  void Put(uint32_t code, int bits) {
    for (int i = 0; i < bits; ++i) {
      // With msbFirst the code's top bit goes out first, as fax codes are read; otherwise bit 0
      // goes first, as GIF packs LZW codes. For example, 6 in 3 bits gives 1,1,0 in the first
      // order and 0,1,1 in the second.
      const int bit = msbFirst_ ? (code >> (bits - 1 - i)) & 1 : (code >> i) & 1;
      // A new zero byte starts whenever the last one is full, so the last byte of Bytes() may be
      // partial, padded with zero bits.
      if (used_ == 0) bytes_ += '\0';
      if (bit)
        bytes_.back() = static_cast<char>(bytes_.back() | (msbFirst_ ? 0x80 >> used_ : 1 << used_));
      // used_ counts the bits already set in the last byte, from 0 to 7.
      used_ = (used_ + 1) % 8;
    }
  }
  // Codes written as text of '0' and '1'.
  void Put(const char* code) {
    // Any character other than '1' writes a zero bit.
    for (const char* c = code; *c; ++c) Put(*c == '1' ? 1 : 0, 1);
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  bool msbFirst_;
  std::string bytes_;
  int used_ = 0;
};

}  // namespace

std::string BmpHeaderClaiming(int32_t width, int32_t height) {
  // The pixel data stays that of a 4x4 picture; only the width and height fields at header offsets
  // 18 and 22 change, and negative values go in as their two's complement.
  std::string s = fixtures::BmpBytes(fixtures::EightColourPattern(4, 4), fixtures::BmpKind::k24Bit);
  Set32(s, 18, static_cast<uint32_t>(width));
  Set32(s, 22, static_cast<uint32_t>(height));
  return s;
}

// Each page's directory offset is patched into the pending link, which is the header's link for
// the first page and the previous directory's link after that. With no pages the header's link
// stays 0.
std::string TiffBytes(const std::vector<TiffPage>& pages) {
  std::string s = "II";
  Put16(s, 42);
  const std::size_t firstLink = s.size();
  Put32(s, 0);
  std::size_t link = firstLink;
  for (const TiffPage& page : pages) {
    const Picture& p = page.picture;
    const uint32_t stripOffset = static_cast<uint32_t>(s.size());
    // Three bytes per pixel: bits 16 to 23 as red, then green, then blue; any top byte is dropped.
    for (uint32_t c : p.pixels) {
      s += static_cast<char>((c >> 16) & 0xFF);
      s += static_cast<char>((c >> 8) & 0xFF);
      s += static_cast<char>(c & 0xFF);
    }
    const uint32_t stripBytes = static_cast<uint32_t>(s.size()) - stripOffset;
    // Keeps what follows at an even offset; for example, a 3x1 picture starting at offset 8 ends
    // at 17 and gets one pad byte.
    if (s.size() % 2) s += '\0';
    // The values that do not fit in an entry: bits per sample, then the resolutions.
    const uint32_t bitsAt = static_cast<uint32_t>(s.size());
    for (int i = 0; i < 3; ++i) Put16(s, 8);
    const uint32_t resolutionAt = static_cast<uint32_t>(s.size());
    Put32(s, page.resolutionX);
    Put32(s, 1);
    Put32(s, page.resolutionY);
    Put32(s, 1);
    struct Entry {
      uint16_t tag, type;
      uint32_t count, value;
    };
    std::vector<Entry> entries = {
        {256, 4, 1, static_cast<uint32_t>(p.width)},
        {257, 4, 1, static_cast<uint32_t>(p.height)},
        {258, 3, 3, bitsAt},
        {259, 3, 1, 1},  // no compression
        {262, 3, 1, 2},  // RGB
        {273, 4, 1, stripOffset},
        {277, 3, 1, 3},
        {278, 4, 1, static_cast<uint32_t>(p.height)},
        {279, 4, 1, stripBytes},
    };
    // Resolution entries are written only when resolutionX is nonzero. Each RATIONAL points to 8
    // bytes (numerator, then denominator 1), so the Y value sits 8 bytes after the X value.
    if (page.resolutionX != 0) {
      entries.push_back({282, 5, 1, resolutionAt});
      entries.push_back({283, 5, 1, resolutionAt + 8});
      entries.push_back({296, 3, 1, page.unit});
    }
    Set32(s, link, static_cast<uint32_t>(s.size()));
    Put16(s, static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
      Put16(s, e.tag);
      Put16(s, e.type);
      Put32(s, e.count);
      Put32(s, e.value);  // a SHORT value sits in the low half: little-endian
    }
    // Remembers where this directory's zero link sits, so a following page can overwrite it.
    link = s.size();
    Put32(s, 0);
  }
  return s;
}

std::string TiffClaiming(uint32_t width, uint32_t height) {
  std::string s = TiffBytes({{fixtures::EightColourPattern(4, 4), 0, 0, 2}});
  // The entries of tags 256 and 257 (type LONG, one value): their values follow.
  for (const auto& [tag, value] : {std::pair{'\x00', width}, std::pair{'\x01', height}}) {
    // Matches the tag's low byte followed by its high byte, type 4 and count 1; the first match in
    // s is taken and the four value bytes after it are overwritten.
    const std::string entry = std::string(1, tag) + std::string("\x01\x04\x00\x01\x00\x00\x00", 7);
    const std::size_t at = s.find(entry);
    if (at == std::string::npos) throw std::logic_error("no size tag written");
    Set32(s, at + entry.size(), value);
  }
  return s;
}

std::string GifBytes(const Picture& frame, int screenWidth, int screenHeight, int left, int top,
                     int64_t transparent) {
  std::vector<uint32_t> palette = fixtures::PaletteOf(frame, 256);
  // The lambda holds palette by reference, so lookups made after the resize see the padded table.
  const auto index = [&palette](uint32_t c) { return fixtures::IndexOf(palette, c); };
  palette.resize(256, 0);  // the table's size is a power of two
  std::string s = "GIF89a";
  Put16(s, static_cast<uint32_t>(screenWidth));
  Put16(s, static_cast<uint32_t>(screenHeight));
  s += '\xF7';  // a global table of 256 colours
  s += '\0';
  s += '\0';
  for (uint32_t c : palette) {
    s += static_cast<char>((c >> 16) & 0xFF);
    s += static_cast<char>((c >> 8) & 0xFF);
    s += static_cast<char>(c & 0xFF);
  }
  // A negative transparent writes no control extension.
  if (transparent >= 0) {
    s += "\x21\xF9\x04\x01";
    Put16(s, 0);
    s += static_cast<char>(index(static_cast<uint32_t>(transparent)));
    s += '\0';
  }
  s += '\x2C';
  Put16(s, static_cast<uint32_t>(left));
  Put16(s, static_cast<uint32_t>(top));
  Put16(s, static_cast<uint32_t>(frame.width));
  Put16(s, static_cast<uint32_t>(frame.height));
  s += '\0';
  s += '\x08';  // 8-bit codes: 9-bit LZW codes to begin with
  // Every pixel a literal code, the table cleared often enough that codes stay 9 bits wide.
  BitWriter bits(false);
  constexpr uint32_t kClear = 256;
  constexpr uint32_t kEnd = 257;
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    // A clear code comes before pixels 0, 100, 200 and so on. At most 100 literals follow each
    // clear, so the table stays below 512 entries and the codes never need 10 bits.
    if (i % 100 == 0) bits.Put(kClear, 9);
    bits.Put(static_cast<uint32_t>(index(frame.pixels[i])), 9);
  }
  bits.Put(kEnd, 9);
  const std::string& data = bits.Bytes();
  // Sub-blocks of at most 255 bytes, each preceded by its length; for example, 600 bytes become
  // blocks of 255, 255 and 90.
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    s += static_cast<char>(n);
    s += data.substr(at, n);
  }
  // A zero-length block ends the image data, and 0x3B ends the file.
  s += '\0';
  s += '\x3B';
  return s;
}

std::string RawG3Bytes(int blackLines, int whiteLines) {
  BitWriter bits(true);
  const char* kEol = "000000000001";
  for (int y = 0; y < blackLines; ++y) {
    bits.Put(kEol);
    // A black line is 64 white, 64 black and 1600 white pixels, 1728 in all. Each makeup code is
    // followed by a terminating code for 0.
    bits.Put("11011");       // white 64
    bits.Put("00110101");    // white 0
    bits.Put("0000001111");  // black 64
    bits.Put("0000110111");  // black 0
    bits.Put("010011010");   // white 1600
    bits.Put("00110101");    // white 0
  }
  for (int y = 0; y < whiteLines; ++y) {
    bits.Put(kEol);
    bits.Put("010011011");  // white 1728
    bits.Put("00110101");   // white 0
  }
  for (int i = 0; i < 6; ++i) bits.Put(kEol);  // the end of the page
  return bits.Bytes();
}

}  // namespace winpictures
