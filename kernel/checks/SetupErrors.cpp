#include "kernel/SetupErrors.h"

#include <array>
#include <utility>

std::u16string SetupErrorText(int32_t code) {
  static const std::array<std::pair<int32_t, const char16_t*>, 8> kTexts = {{
      {100, u"Printer driver couldn't be accessed"},
      {101, u"Printer driver couldn't be accessed for setup"},
      {102, u"Printer driver settings couldn't be modified"},
      {103, u"Printer driver size mismatch"},
      {104, u"Printer driver settings couldn't be achieved"},
      {105, u"Application VCL couldn't access the printer"},
      {106, u"Application VCL couldn't find the printer"},
      {201, u"File input folder is no longer available"},
  }};
  for (const auto& [number, text] : kTexts)
    if (number == code) return text;
  return {};
}

std::u16string SetupErrorLine(int32_t code) {
  std::u16string line;
  for (char c : std::to_string(code)) line += static_cast<char16_t>(c);
  return line + u" " + SetupErrorText(code);
}
