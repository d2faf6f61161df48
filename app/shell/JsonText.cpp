#include "shell/JsonText.h"

#include <cstdio>

#include "platform/Text.h"

namespace {

void AppendEscape(std::string& out, char16_t c) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
  out += escaped;
}

}  // namespace

std::string JsonString(std::string_view text) {
  // Decoded so that a byte that is no UTF-8 (kept as U+DC80 to U+DCFF) is escaped as that code
  // instead of being written raw, which would make the whole document invalid.
  const std::u16string units = platform::Utf8ToUtf16(text);
  std::string out = "\"";
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t c = units[i];
    const bool pair = c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                      units[i + 1] < 0xE000;
    if (pair) {
      out += platform::Utf16ToUtf8(units.substr(i, 2));
      ++i;
    } else if (c == u'"') {
      out += "\\\"";
    } else if (c == u'\\') {
      out += "\\\\";
    } else if (c == u'\n') {
      out += "\\n";
    } else if (c == u'\r') {
      out += "\\r";
    } else if (c == u'\t') {
      out += "\\t";
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xE000)) {
      // Controls a terminal would act on, and lone surrogates: escaped.
      AppendEscape(out, c);
    } else {
      out += platform::Utf16ToUtf8(std::u16string_view(&units[i], 1));
    }
  }
  return out + "\"";
}
