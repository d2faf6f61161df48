#include "platform/Text.h"

#include "system/Win32.h"

namespace platform {

namespace {

std::u16string ToUtf16(UINT codePage, std::string_view text) {
  const std::wstring wide = win32::Wide(text, codePage);
  return std::u16string(wide.begin(), wide.end());
}

std::string FromUtf16(UINT codePage, std::u16string_view text) {
  return win32::Narrow(std::wstring(text.begin(), text.end()), codePage);
}

}  // namespace

// Windows names files in UTF-16: every name the system gives converts to UTF-8 and back (a lone
// surrogate comes back as U+FFFD, the one name Win32 allows that UTF-8 cannot carry).
std::string Utf16ToUtf8(std::u16string_view text) {
  return FromUtf16(CP_UTF8, text);
}

std::u16string Utf8ToUtf16(std::string_view text) {
  return ToUtf16(CP_UTF8, text);
}

// The 8-bit texts are in the system code page (CP_ACP) itself.
std::u16string CodePageToUtf16(std::string_view text) {
  return ToUtf16(CP_ACP, text);
}

std::string Utf16ToCodePage(std::u16string_view text) {
  return FromUtf16(CP_ACP, text);
}

std::string CodePageToUtf8(std::string_view text) {
  return Utf16ToUtf8(CodePageToUtf16(text));
}

std::string Utf8ToCodePage(std::string_view text) {
  return Utf16ToCodePage(Utf8ToUtf16(text));
}

// The code page is the system's, set for the machine; the environment does not choose it.
void UseEnvironmentLocale() {}

}  // namespace platform
