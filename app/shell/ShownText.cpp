/*
 * Text from outside is made fit for a terminal by two functions. Shown passes it through the log's
 * LogSafeText. ControlCharacterIn refuses input holding a control character and names it by its
 * hex code.
 */
#include "shell/ShownText.h"

#include <cstdio>

#include "kernel/Log.h"
#include "platform/Text.h"

std::string Shown(std::u16string_view text) {
  return platform::Utf16ToUtf8(LogSafeText(text));
}

// UTF-8 input is widened first so both overloads share the one UTF-16 filter.
std::string Shown(std::string_view utf8) {
  return Shown(platform::Utf8ToUtf16(utf8));
}

std::optional<std::string> ControlCharacterIn(const std::optional<std::string>& value,
                                              const char* what) {
  // An absent value is not refused; only a value that is present is checked.
  if (!value) return std::nullopt;
  for (char16_t c : platform::Utf8ToUtf16(*value)) {
    // The test runs on UTF-16 code units: C0 (below 0x20), DEL and C1 (0x7F to 0x9F) are refused.
    // A tab becomes "(code 09)"; every unit from 0xA0 upward passes.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      char code[8];
      std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(c));
      return std::string(what) + " may not hold a control character (code " + code + ")";
    }
  }
  return std::nullopt;
}
