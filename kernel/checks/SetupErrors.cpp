/*
 * Turns setup error codes into fixed English texts and into log lines that put the code's numeric
 * value in front of its text.
 */
#include "kernel/SetupErrors.h"

#include <array>
#include <utility>

std::u16string SetupErrorText(SetupError code) {
  static const std::array<std::pair<SetupError, const char16_t*>, 8> kTexts = {{
      {SetupError::NoNormalAccess, u"Printer driver couldn't be accessed"},
      {SetupError::NoFullAccess, u"Printer driver couldn't be accessed for setup"},
      {SetupError::SettingsNotWritable, u"Printer driver settings couldn't be modified"},
      {SetupError::SizeMismatch, u"Printer driver size mismatch"},
      {SetupError::SettingsNotReadable, u"Printer driver settings couldn't be achieved"},
      {SetupError::PrinterObjectFailed, u"Application VCL couldn't access the printer"},
      {SetupError::NotInPrinterList, u"Application VCL couldn't find the printer"},
      {SetupError::InputFolderMissing, u"File input folder is no longer available"},
  }};
  // A linear search over the eight pairs; a code that is not listed gives an empty text.
  for (const auto& [number, text] : kTexts)
    if (number == code) return text;
  return {};
}

std::u16string SetupErrorLine(SetupError code) {
  std::u16string line;
  // Each character of the decimal value, digits and any minus sign, is widened one by one. A code
  // of value 12 gives "12 " and its text, and an unlisted code gives the number and a trailing
  // space.
  for (char c : std::to_string(static_cast<int32_t>(code))) line += static_cast<char16_t>(c);
  return line + u" " + SetupErrorText(code);
}
