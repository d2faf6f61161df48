#pragma once
// A file system path in the one form the system gives and takes it: on Linux the bytes of the
// name (UTF-8 by convention, but any byte but NUL may occur). The record and log texts (UTF-16)
// and the 8-bit hand-over texts (the code page) are made from it, and it from them, only where
// those are written or read.
#include <string>
#include <string_view>

namespace platform {

class Path {
 public:
  Path() = default;
  explicit Path(std::string native) : native_(std::move(native)) {}
  static Path FromUtf16(std::u16string_view text);
  static Path FromCodePage(std::string_view text);

  const std::string& Native() const { return native_; }
  std::u16string Utf16() const;
  std::string CodePage() const;
  bool Empty() const { return native_.empty(); }

  // The path with `name` appended after one separator (none added when it ends with one).
  Path operator/(std::string_view name) const;
  // The last element's extension with its dot, from the last dot after the last separator;
  // empty when it has none.
  std::string Extension() const;

  friend bool operator==(const Path&, const Path&) = default;

 private:
  std::string native_;
};

}  // namespace platform
