#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pdfrender/PackBits.h"

namespace {

// PackBits as TIFF readers decode it.
std::vector<uint8_t> Decode(const std::vector<uint8_t>& code) {
  std::vector<uint8_t> out;
  for (std::size_t i = 0; i < code.size();) {
    const int header = static_cast<int8_t>(code[i++]);
    if (header >= 0) {
      out.insert(out.end(), code.begin() + static_cast<long>(i),
                 code.begin() + static_cast<long>(i) + header + 1);
      i += static_cast<std::size_t>(header) + 1;
    } else if (header != -128) {
      out.insert(out.end(), static_cast<std::size_t>(1 - header), code.at(i++));
    }
  }
  return out;
}

std::vector<uint8_t> Encode(const std::vector<uint8_t>& row) {
  std::vector<uint8_t> code(pdfrender::PackBitsRowBound(row.size()));
  code.resize(pdfrender::PackBitsEncodeRow(row.data(), row.size(), code.data()));
  return code;
}

}  // namespace

// Every kind of row a page gives, at the lengths where runs and literals break: the code decodes
// to the row and stays within the bound the in-place encoding relies on.
TEST(PackBits, RoundTripsEveryKindOfRow) {
  std::mt19937 random(7);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> rows;
  for (std::size_t n : {1, 2, 3, 127, 128, 129, 130, 255, 256, 257, 7440}) {
    rows.push_back({"blank " + std::to_string(n), std::vector<uint8_t>(n, 0xFF)});
    std::vector<uint8_t> noise(n);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    rows.push_back({"noise " + std::to_string(n), noise});
    std::vector<uint8_t> text(n, 0xFF);  // blank with short marks and pairs
    for (std::size_t i = 0; i < n; i += 11) text[i] = static_cast<uint8_t>(i);
    for (std::size_t i = 5; i + 1 < n; i += 23) text[i] = text[i + 1] = 0x40;
    rows.push_back({"marks " + std::to_string(n), text});
  }
  std::vector<uint8_t> alternating;
  for (int i = 0; i < 2000; ++i)
    alternating.insert(alternating.end(), static_cast<std::size_t>(i % 5 + 1),
                       static_cast<uint8_t>(i));
  rows.push_back({"runs of 1 to 5", alternating});
  // Runs on both sides of the shortest one coded as a run, at every offset to the literal start.
  std::vector<uint8_t> mixed;
  for (int i = 0; i < 3000; ++i)
    mixed.insert(mixed.end(), static_cast<std::size_t>(i * 7 % 40 + 1), static_cast<uint8_t>(i));
  rows.push_back({"runs of 1 to 40", mixed});
  for (const auto& [what, row] : rows) {
    SCOPED_TRACE(what);
    const auto code = Encode(row);
    EXPECT_LE(code.size(), pdfrender::PackBitsRowBound(row.size()));
    EXPECT_EQ(row, Decode(code));
  }
  EXPECT_EQ(2u * 58 + 2, Encode(std::vector<uint8_t>(7440, 0xFF)).size());
}

// A grey page is encoded from its grey values straight into the code of its RGB rows.
TEST(PackBits, GreyRowsCodeTheirRgbRows) {
  std::mt19937 random(11);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> rows;
  for (std::size_t n : {1, 2, 3, 42, 43, 44, 127, 128, 129, 300, 2481}) {
    rows.push_back({"blank " + std::to_string(n), std::vector<uint8_t>(n, 0xFF)});
    std::vector<uint8_t> noise(n);
    for (auto& b : noise) b = static_cast<uint8_t>(random());
    rows.push_back({"noise " + std::to_string(n), noise});
    std::vector<uint8_t> text(n, 0xFF);
    for (std::size_t i = 0; i < n; i += 7) text[i] = static_cast<uint8_t>(i);
    for (std::size_t i = 3; i + 2 < n; i += 19) text[i] = text[i + 1] = text[i + 2] = 0;
    rows.push_back({"marks " + std::to_string(n), text});
  }
  std::vector<uint8_t> mixed;
  for (int i = 0; i < 2000; ++i)
    mixed.insert(mixed.end(), static_cast<std::size_t>(i * 7 % 50 + 1), static_cast<uint8_t>(i));
  rows.push_back({"runs of 1 to 50", mixed});
  for (const auto& [what, gray] : rows) {
    SCOPED_TRACE(what);
    std::vector<uint8_t> rgb;
    for (uint8_t v : gray) rgb.insert(rgb.end(), 3, v);
    std::vector<uint8_t> code(pdfrender::PackBitsRowBound(rgb.size()));
    code.resize(pdfrender::PackBitsEncodeGrayRowAsRgb(gray.data(), gray.size(), code.data()));
    EXPECT_LE(code.size(), pdfrender::PackBitsRowBound(rgb.size()));
    EXPECT_EQ(rgb, Decode(code));
  }
}
