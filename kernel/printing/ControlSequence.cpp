#include "printing/ControlSequence.h"

#include <cstdint>

namespace {

// The number after an opening bracket, read as the 32-bit C runtime's atol reads it: leading
// white space, one sign, digits up to the first non-digit; no digits give 0; overflow saturates.
int32_t ReadLong(std::string_view text) {
  std::size_t i = 0;
  auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > INT32_MAX) return negative ? INT32_MIN : INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

std::string ExpandControlSequence(std::string_view text, int limit) {
  // The text ends at its first zero, as the record field does.
  if (auto zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  std::string out;
  std::size_t pos = 0;
  // The budget may go below zero when a bracket group is longer than what is left of it; the
  // loop then runs to the end of the text.
  int budget = limit;
  while (pos < text.size() && budget != 0) {
    if (text[pos] != '[') {
      out += text[pos++];
      --budget;
      continue;
    }
    std::size_t close = text.find(']', pos + 1);
    if (close == std::string_view::npos) return std::string();
    auto value = static_cast<uint32_t>(ReadLong(text.substr(pos + 1)));
    out += static_cast<char>(value & 0xFF);
    budget -= static_cast<int>(close - pos + 1);
    pos = close + 1;
  }
  // The sequence ends at its first zero byte.
  if (auto zero = out.find('\0'); zero != std::string::npos) out.resize(zero);
  return out;
}
