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

// The longest file name the file systems take, in bytes.
inline constexpr std::size_t kNameMaxBytes = 255;

// A name cut to at most `limit` bytes between whole UTF-8 characters (a byte of no valid sequence
// counts as one). The part before the extension is cut so that the extension stays, unless the
// extension alone takes the whole room: then the name is cut at its end.
inline std::string NameWithin(std::string_view name, std::size_t limit) {
  const auto cutWithin = [](std::string_view text, std::size_t room) {
    if (text.size() <= room) return text;
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return text.substr(0, cut);
  };
  if (name.size() <= limit) return std::string(name);
  std::string_view extension = ExtensionOf(name);
  if (extension.size() >= limit) extension = {};
  const std::string_view stem = name.substr(0, name.size() - extension.size());
  return std::string(cutWithin(stem, limit - extension.size())) + std::string(extension);
}

}  // namespace platform
