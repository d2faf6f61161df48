/*
 * Path keeps its text as UTF-8 and converts it to UTF-16 or to the code page only when asked;
 * joining a name adds the system's separator only where one is missing.
 */
#include "platform/Path.h"

#include "platform/FileName.h"
#include "platform/Text.h"

namespace platform {

namespace {

// Windows takes both separators and writes the backslash.
#ifdef _WIN32
constexpr char kSeparator = '\\';
bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}
#else
constexpr char kSeparator = '/';
bool IsSeparator(char c) {
  return c == '/';
}
#endif

}  // namespace

Path Path::FromUtf16(std::u16string_view text) {
  return Path(Utf16ToUtf8(text));
}

Path Path::FromCodePage(std::string_view text) {
  return Path(CodePageToUtf8(text));
}

std::u16string Path::Utf16() const {
  return Utf8ToUtf16(native_);
}

std::string Path::CodePage() const {
  return Utf8ToCodePage(native_);
}

Path Path::operator/(std::string_view name) const {
  std::string joined = native_;
  // An empty path gets no separator, so joining "a" to it gives "a", and joining "a" to "dir/"
  // gives "dir/a".
  if (!joined.empty() && !IsSeparator(joined.back())) joined += kSeparator;
  joined += name;
  return Path(std::move(joined));
}

std::string Path::Extension() const {
  return std::string(ExtensionOf(std::string_view(native_)));
}

}  // namespace platform
