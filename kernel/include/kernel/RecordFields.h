#pragma once
// Fixed-size fields of the persisted records. Each field is a plain byte array, so a record has
// alignment 1, no padding and the same byte image in memory and on disk; the accessors are the
// only way in and never read or write past a field.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// UTF-16LE text of Chars characters capacity, zero-terminated, zero-filled after the text.
template <std::size_t Chars>
struct Utf16Field {
  static constexpr std::size_t kCapacity = Chars;
  std::array<uint8_t, Chars * 2> bytes;

  // The text up to its first zero, or the whole field when it holds none.
  std::u16string Get() const {
    std::u16string text;
    for (std::size_t i = 0; i < Chars; ++i) {
      auto c = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
      if (c == 0) break;
      text += c;
    }
    return text;
  }
  // Stores at most Chars - 1 characters, then zeros to the end of the field.
  void Set(std::u16string_view text) {
    bytes.fill(0);
    std::size_t n = text.size() < Chars - 1 ? text.size() : Chars - 1;
    for (std::size_t i = 0; i < n; ++i) {
      bytes[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
  }
  // The character at an index, 0 beyond the field.
  char16_t At(std::size_t i) const {
    return i < Chars ? static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)) : 0;
  }
};

// 8-bit text of N bytes capacity, zero-terminated, zero-filled after the text.
template <std::size_t N>
struct AnsiField {
  static constexpr std::size_t kCapacity = N;
  std::array<char, N> bytes;

  std::string Get() const {
    std::size_t n = 0;
    while (n < N && bytes[n] != 0) ++n;
    return std::string(bytes.data(), n);
  }
  void Set(std::string_view text) {
    bytes.fill(0);
    std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (std::size_t i = 0; i < n; ++i) bytes[i] = text[i];
  }
};

// 32-bit signed little-endian integer.
struct Int32Field {
  std::array<uint8_t, 4> bytes;

  int32_t Get() const {
    return static_cast<int32_t>(
        static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
        (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
  }
  void Set(int32_t value) {
    auto v = static_cast<uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  }
};
