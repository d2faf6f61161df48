#pragma once
// The parts of a file name that decide how a file is handled.
#include <string>
#include <string_view>

namespace platform {

// The extension with its dot, from the last dot after the last separator ('/'); empty when the
// name has none (a dot in a folder name is no extension). For 8-bit and UTF-16 paths alike.
template <class Char>
std::basic_string_view<Char> ExtensionOf(std::basic_string_view<Char> path) {
  const std::size_t slash = path.rfind(Char('/'));
  const std::size_t dot = path.rfind(Char('.'));
  if (dot == path.npos || (slash != path.npos && dot < slash)) return {};
  return path.substr(dot);
}
inline std::string_view ExtensionOf(std::string_view path) {
  return ExtensionOf<char>(path);
}
inline std::u16string_view ExtensionOf(std::u16string_view path) {
  return ExtensionOf<char16_t>(path);
}

// The extension in ASCII upper case (extension lists hold ASCII only, so that decides every
// match).
inline std::string UpperExtensionOf(std::string_view path) {
  std::string ext(ExtensionOf(path));
  for (char& c : ext) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return ext;
}

}  // namespace platform
