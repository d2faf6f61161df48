#pragma once
// Text conversions between the record and log formats (UTF-16LE), system calls (UTF-8) and the
// 8-bit "system code page" texts, which on Linux are in the locale's character set.
#include <string>
#include <string_view>

namespace platform {

// A byte that is no valid UTF-8 travels as the lone surrogate U+DC00 + byte and comes back as the
// same byte, so any file name survives the round trip.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// 8-bit text in the locale's character set; the plain "C" locale counts as UTF-8. In UTF-8 a byte
// that starts no valid sequence is taken as the ISO-8859-1 character of that number (older files
// hold such texts); a character the character set cannot hold becomes '?'.
std::u16string CodePageToUtf16(std::string_view text);
std::string Utf16ToCodePage(std::u16string_view text);

// Converts between the locale's 8-bit text and UTF-8 (paths handed to system calls).
std::string CodePageToUtf8(std::string_view text);
std::string Utf8ToCodePage(std::string_view text);

// Takes the character set from the environment (LANG, LC_ALL, LC_CTYPE); the entry calls it once.
void UseEnvironmentLocale();

}  // namespace platform
