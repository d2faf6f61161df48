// Raw G3 fax data as fax programs store it: lines of Modified Huffman (one-dimensional) or
// Modified READ (two-dimensional) code, each line led by an EOL code, in either bit order. The
// line width is not stored: it is the sum of the first line's runs. The bit order and coding are
// found by decoding the data each way and keeping the way that yields the most good lines. A line
// that cannot be decoded repeats the line above it, as fax machines conceal line errors.
#include <array>
#include <string>
#include <vector>

#include "imaging/ImageFault.h"
#include "platform/ImageReader.h"

namespace platform {
namespace {

struct CodeText {
  int value;
  const char* bits;
};

// ITU-T T.4 code tables.
constexpr CodeText kWhite[] = {
    {0, "00110101"},     {1, "000111"},       {2, "0111"},         {3, "1000"},
    {4, "1011"},         {5, "1100"},         {6, "1110"},         {7, "1111"},
    {8, "10011"},        {9, "10100"},        {10, "00111"},       {11, "01000"},
    {12, "001000"},      {13, "000011"},      {14, "110100"},      {15, "110101"},
    {16, "101010"},      {17, "101011"},      {18, "0100111"},     {19, "0001100"},
    {20, "0001000"},     {21, "0010111"},     {22, "0000011"},     {23, "0000100"},
    {24, "0101000"},     {25, "0101011"},     {26, "0010011"},     {27, "0100100"},
    {28, "0011000"},     {29, "00000010"},    {30, "00000011"},    {31, "00011010"},
    {32, "00011011"},    {33, "00010010"},    {34, "00010011"},    {35, "00010100"},
    {36, "00010101"},    {37, "00010110"},    {38, "00010111"},    {39, "00101000"},
    {40, "00101001"},    {41, "00101010"},    {42, "00101011"},    {43, "00101100"},
    {44, "00101101"},    {45, "00000100"},    {46, "00000101"},    {47, "00001010"},
    {48, "00001011"},    {49, "01010010"},    {50, "01010011"},    {51, "01010100"},
    {52, "01010101"},    {53, "00100100"},    {54, "00100101"},    {55, "01011000"},
    {56, "01011001"},    {57, "01011010"},    {58, "01011011"},    {59, "01001010"},
    {60, "01001011"},    {61, "00110010"},    {62, "00110011"},    {63, "00110100"},
    {64, "11011"},       {128, "10010"},      {192, "010111"},     {256, "0110111"},
    {320, "00110110"},   {384, "00110111"},   {448, "01100100"},   {512, "01100101"},
    {576, "01101000"},   {640, "01100111"},   {704, "011001100"},  {768, "011001101"},
    {832, "011010010"},  {896, "011010011"},  {960, "011010100"},  {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"},
    {1344, "011011010"}, {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"},
    {1600, "010011010"}, {1664, "011000"},    {1728, "010011011"},
};

constexpr CodeText kBlack[] = {
    {0, "0000110111"},
    {1, "010"},
    {2, "11"},
    {3, "10"},
    {4, "011"},
    {5, "0011"},
    {6, "0010"},
    {7, "00011"},
    {8, "000101"},
    {9, "000100"},
    {10, "0000100"},
    {11, "0000101"},
    {12, "0000111"},
    {13, "00000100"},
    {14, "00000111"},
    {15, "000011000"},
    {16, "0000010111"},
    {17, "0000011000"},
    {18, "0000001000"},
    {19, "00001100111"},
    {20, "00001101000"},
    {21, "00001101100"},
    {22, "00000110111"},
    {23, "00000101000"},
    {24, "00000010111"},
    {25, "00000011000"},
    {26, "000011001010"},
    {27, "000011001011"},
    {28, "000011001100"},
    {29, "000011001101"},
    {30, "000001101000"},
    {31, "000001101001"},
    {32, "000001101010"},
    {33, "000001101011"},
    {34, "000011010010"},
    {35, "000011010011"},
    {36, "000011010100"},
    {37, "000011010101"},
    {38, "000011010110"},
    {39, "000011010111"},
    {40, "000001101100"},
    {41, "000001101101"},
    {42, "000011011010"},
    {43, "000011011011"},
    {44, "000001010100"},
    {45, "000001010101"},
    {46, "000001010110"},
    {47, "000001010111"},
    {48, "000001100100"},
    {49, "000001100101"},
    {50, "000001010010"},
    {51, "000001010011"},
    {52, "000000100100"},
    {53, "000000110111"},
    {54, "000000111000"},
    {55, "000000100111"},
    {56, "000000101000"},
    {57, "000001011000"},
    {58, "000001011001"},
    {59, "000000101011"},
    {60, "000000101100"},
    {61, "000001011010"},
    {62, "000001100110"},
    {63, "000001100111"},
    {64, "0000001111"},
    {128, "000011001000"},
    {192, "000011001001"},
    {256, "000001011011"},
    {320, "000000110011"},
    {384, "000000110100"},
    {448, "000000110101"},
    {512, "0000001101100"},
    {576, "0000001101101"},
    {640, "0000001001010"},
    {704, "0000001001011"},
    {768, "0000001001100"},
    {832, "0000001001101"},
    {896, "0000001110010"},
    {960, "0000001110011"},
    {1024, "0000001110100"},
    {1088, "0000001110101"},
    {1152, "0000001110110"},
    {1216, "0000001110111"},
    {1280, "0000001010010"},
    {1344, "0000001010011"},
    {1408, "0000001010100"},
    {1472, "0000001010101"},
    {1536, "0000001011010"},
    {1600, "0000001011011"},
    {1664, "0000001100100"},
    {1728, "0000001100101"},
};

// Make-up codes of both colours for runs of 1792 and more.
constexpr CodeText kExtended[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},  {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

enum Mode { kPass, kHorizontal, kV0, kVR1, kVR2, kVR3, kVL1, kVL2, kVL3 };

constexpr CodeText kModes[] = {
    {kPass, "0001"},   {kHorizontal, "001"}, {kV0, "1"},       {kVR1, "011"},     {kVR2, "000011"},
    {kVR3, "0000011"}, {kVL1, "010"},        {kVL2, "000010"}, {kVL3, "0000010"},
};

// A binary tree of codes, walked one bit at a time.
class CodeTree {
 public:
  template <std::size_t... N>
  explicit CodeTree(const CodeText (&... tables)[N]) {
    nodes_.push_back({{-1, -1}, -1});
    (AddAll(tables), ...);
  }
  int Root() const { return 0; }
  // The next node, or -1 when no code continues this way.
  int Next(int node, int bit) const { return nodes_[node].child[bit]; }
  int Value(int node) const { return nodes_[node].value; }

 private:
  struct Node {
    int child[2];
    int value;
  };
  template <std::size_t N>
  void AddAll(const CodeText (&table)[N]) {
    for (const CodeText& c : table) Add(c);
  }
  void Add(const CodeText& c) {
    int node = 0;
    for (const char* p = c.bits; *p; ++p) {
      int bit = *p - '0';
      if (nodes_[node].child[bit] < 0) {
        nodes_[node].child[bit] = static_cast<int>(nodes_.size());
        nodes_.push_back({{-1, -1}, -1});
      }
      node = nodes_[node].child[bit];
    }
    nodes_[node].value = c.value;
  }
  std::vector<Node> nodes_;
};

struct Trees {
  CodeTree white{kWhite, kExtended};
  CodeTree black{kBlack, kExtended};
  CodeTree modes{kModes};
};

const Trees& CodeTrees() {
  static const Trees trees;
  return trees;
}

class BitReader {
 public:
  BitReader(const uint8_t* data, std::size_t size, bool lsbFirst)
      : d_(data), bits_(size * 8), lsb_(lsbFirst) {}
  // 0 or 1; -1 at the end of the data.
  int Bit() {
    if (pos_ >= bits_) return -1;
    uint8_t byte = d_[pos_ >> 3];
    int shift = lsb_ ? static_cast<int>(pos_ & 7) : 7 - static_cast<int>(pos_ & 7);
    ++pos_;
    return (byte >> shift) & 1;
  }
  // True when the next n bits are all zero: the start of an EOL code (or its fill).
  bool AtEol(int n = 11) const {
    std::size_t save = pos_;
    auto* self = const_cast<BitReader*>(this);
    bool zeros = true;
    for (int i = 0; i < n && zeros; ++i) zeros = self->Bit() == 0;
    self->pos_ = save;
    return zeros;
  }
  // Moves past the next EOL code (at least 11 zeros, then a one); false at the end of the data.
  bool SkipPastEol() {
    int zeros = 0;
    for (;;) {
      int b = Bit();
      if (b < 0) return false;
      if (b == 0) {
        ++zeros;
      } else if (zeros >= 11) {
        return true;
      } else {
        zeros = 0;
      }
    }
  }
  bool AtEnd() const { return pos_ >= bits_; }

 private:
  const uint8_t* d_;
  std::size_t bits_;
  std::size_t pos_ = 0;
  bool lsb_;
};

constexpr int kMaxWidth = 16384;

class G3Reader {
 public:
  G3Reader(const uint8_t* data, std::size_t size, bool lsbFirst, bool twoD)
      : in_(data, size, lsbFirst), twoD_(twoD), trees_(CodeTrees()) {}

  // The width of the first line; 0 when the data does not decode this way.
  int FirstLineWidth() {
    if (!in_.SkipPastEol()) return 0;
    if (twoD_ && in_.Bit() != 1) return 0;
    int width = 0;
    for (int color = 0; !in_.AtEnd() && !in_.AtEol(); color ^= 1) {
      int run = ReadRun(color);
      if (run < 0) return 0;
      width += run;
      if (width > kMaxWidth) return 0;
    }
    return width;
  }

  // Decodes all lines at the given width into black flags, one byte a pixel. Returns the number
  // of lines that failed to decode.
  int DecodeAll(int width, std::vector<uint8_t>& black, int& lines, int64_t maxPixels) {
    width_ = width;
    std::vector<int> ref;
    std::vector<int> cur;
    int bad = 0;
    int emptyLines = 0;
    lines = 0;
    if (!in_.SkipPastEol()) return 0;
    while (!in_.AtEnd()) {
      bool oneD = true;
      if (twoD_) oneD = in_.Bit() == 1;
      if (in_.AtEol()) {
        // An EOL right after an EOL: the return-to-control sequence ends the page.
        if (++emptyLines >= 5) break;
        if (!in_.SkipPastEol()) break;
        continue;
      }
      emptyLines = 0;
      if (static_cast<int64_t>(lines + 1) * width > maxPixels) break;
      bool ok = oneD ? Decode1D(cur) : Decode2D(ref, cur);
      if (ok) {
        ref = cur;
      } else {
        ++bad;
      }
      AppendRow(ref, black);
      ++lines;
      if (!in_.SkipPastEol()) break;
    }
    return bad;
  }

 private:
  int ReadCode(const CodeTree& tree) {
    int node = tree.Root();
    for (;;) {
      int b = in_.Bit();
      if (b < 0) return -1;
      node = tree.Next(node, b);
      if (node < 0) return -1;
      if (tree.Value(node) >= 0) return tree.Value(node);
    }
  }

  // One run: make-up codes, then the terminating code.
  int ReadRun(int color) {
    const CodeTree& tree = color ? trees_.black : trees_.white;
    int total = 0;
    for (;;) {
      int code = ReadCode(tree);
      if (code < 0) return -1;
      total += code;
      if (total > kMaxWidth) return -1;
      if (code < 64) return total;
    }
  }

  bool Decode1D(std::vector<int>& changes) {
    changes.clear();
    int a = 0;
    for (int color = 0; a < width_; color ^= 1) {
      int run = ReadRun(color);
      if (run < 0 || a + run > width_) return false;
      a += run;
      changes.push_back(a);
    }
    return true;
  }

  bool Decode2D(std::vector<int> ref, std::vector<int>& changes) {
    changes.clear();
    for (int i = 0; i < 3; ++i) ref.push_back(width_);
    int a0 = -1;
    int color = 0;
    std::size_t i = 0;
    while (a0 < width_) {
      // b1: the first change on the reference line right of a0 to the colour opposite a0's.
      while (i > 0 && ref[i - 1] > a0) --i;
      while (i + 2 < ref.size() && ref[i] <= a0) ++i;
      if (static_cast<int>(i % 2) != color && i + 2 < ref.size()) ++i;
      int b1 = ref[i];
      int b2 = ref[i + 1];
      int mode = ReadCode(trees_.modes);
      if (mode < 0) return false;
      if (mode == kPass) {
        a0 = b2;
      } else if (mode == kHorizontal) {
        int start = a0 < 0 ? 0 : a0;
        int r1 = ReadRun(color);
        if (r1 < 0) return false;
        int r2 = ReadRun(color ^ 1);
        if (r2 < 0 || start + r1 + r2 > width_) return false;
        changes.push_back(start + r1);
        changes.push_back(start + r1 + r2);
        a0 = start + r1 + r2;
      } else {
        static constexpr int kDelta[] = {0, 0, 0, 1, 2, 3, -1, -2, -3};
        int a1 = b1 + kDelta[mode];
        if (a1 <= a0 || a1 < 0 || a1 > width_) return false;
        changes.push_back(a1);
        a0 = a1;
        color ^= 1;
      }
    }
    return true;
  }

  void AppendRow(const std::vector<int>& changes, std::vector<uint8_t>& black) const {
    std::size_t start = black.size();
    black.resize(start + width_, 0);
    int pos = 0;
    int color = 0;
    for (int c : changes) {
      int end = c < width_ ? c : width_;
      for (int x = pos; x < end; ++x) black[start + x] = static_cast<uint8_t>(color);
      if (end > pos) pos = end;
      color ^= 1;
    }
    for (int x = pos; x < width_; ++x) black[start + x] = static_cast<uint8_t>(color);
  }

  BitReader in_;
  bool twoD_;
  const Trees& trees_;
  int width_ = 0;
};

}  // namespace

Result<void> DecodeRawG3(const uint8_t* data, std::size_t size, Bitmap& into, int64_t maxPixels) {
  struct Best {
    int goodLines = 0;
    int lines = 0;
    int width = 0;
    std::vector<uint8_t> black;
  } best;
  for (bool lsb : {false, true}) {
    for (bool twoD : {false, true}) {
      int width = G3Reader(data, size, lsb, twoD).FirstLineWidth();
      if (width <= 0) continue;
      std::vector<uint8_t> black;
      int lines = 0;
      int bad = G3Reader(data, size, lsb, twoD).DecodeAll(width, black, lines, maxPixels);
      int good = lines - bad;
      if (good > best.goodLines) best = Best{good, lines, width, std::move(black)};
    }
  }
  // Mostly undecodable data is not a fax page, whatever its name says.
  if (best.goodLines == 0 || best.goodLines * 2 < best.lines) {
    return ImageFault("G3 fax file: the data holds no readable fax lines");
  }
  if (Result<void> sized = into.Resize(best.width, best.lines, 0xFFFFFF, maxPixels); !sized)
    return sized;
  for (int y = 0; y < best.lines; ++y) {
    uint32_t* row = into.Row(y);
    const uint8_t* src = best.black.data() + static_cast<std::size_t>(y) * best.width;
    for (int x = 0; x < best.width; ++x) row[x] = src[x] ? 0x000000 : 0xFFFFFF;
  }
  return {};
}

}  // namespace platform
