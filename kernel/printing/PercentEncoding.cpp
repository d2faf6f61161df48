/*
 * Escapes control bytes, 0x7F and '%' as '%' followed by two uppercase hex digits, and reverses
 * this, rejecting truncated or non-hex escapes.
 */
#include "printing/PercentEncoding.h"

#include <cstdio>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string PercentEncoded(const std::string& text) {
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '%') {
      char escaped[4];
      // The buffer holds '%', two digits and the terminator; a line break 0x0A becomes %0A.
      std::snprintf(escaped, sizeof escaped, "%%%02X", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> PercentDecoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two characters must follow the '%': "ab%4" fails, since i + 2 equals the size.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // Lowercase digits decode as well, so %0a and %0A give the same byte.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}
