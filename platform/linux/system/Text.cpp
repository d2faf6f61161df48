#include "platform/Text.h"

#include <iconv.h>
#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <vector>

namespace platform {
namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

std::string LocaleCharset() {
  const char* cs = nl_langinfo(CODESET);
  return cs ? cs : "";
}

bool IsAsciiCharset(const std::string& cs) {
  return cs.empty() || cs == "ANSI_X3.4-1968" || cs == "ASCII" || cs == "US-ASCII";
}

bool IsUtf8Charset(const std::string& cs) {
  return cs == "UTF-8" || cs == "utf8";
}

// Runs iconv over the whole input; a sequence it cannot take is replaced and skipped.
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view bad,
                    std::size_t badInputWidth) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string();
  std::string out;
  std::vector<char> buf(4 * in.size() + 16);
  char* inp = const_cast<char*>(in.data());
  std::size_t inLeft = in.size();
  while (inLeft > 0) {
    char* outp = buf.data();
    std::size_t outLeft = buf.size();
    std::size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    out.append(buf.data(), static_cast<std::size_t>(outp - buf.data()));
    if (r == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      out.append(bad);
      std::size_t skip = std::min(inLeft, badInputWidth);
      inp += skip;
      inLeft -= skip;
    }
  }
  iconv_close(cd);
  return out;
}

// Decodes UTF-8. A byte that starts no valid sequence becomes, with latin1Fallback, the character
// of the same number, so that 8-bit texts of older files keep their letters; otherwise the lone
// surrogate U+DC00 + byte, which Utf16ToUtf8 turns back into the byte, so that a file name that is
// no valid UTF-8 still names its file after the round trip.
std::u16string DecodeUtf8(std::string_view text, bool latin1Fallback) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    std::size_t len = b < 0x80         ? 1
                      : (b >> 5) == 6  ? 2
                      : (b >> 4) == 14 ? 3
                      : (b >> 3) == 30 ? 4
                                       : 0;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = len > 0 && i + len <= text.size();
    for (std::size_t k = 1; ok && k < len; ++k) {
      auto cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (cb & 0x3F);
    }
    static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000) || c < kMin[len]) {
      out += static_cast<char16_t>(latin1Fallback || b < 0x80 ? b : 0xDC00 + b);
      ++i;
      continue;
    }
    AppendUtf16(out, c);
    i += len;
  }
  return out;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC80 && c < 0xDD00) {
      out += static_cast<char>(c - 0xDC00);  // a byte that was no valid UTF-8
      continue;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  return DecodeUtf8(text, false);
}

std::u16string CodePageToUtf16(std::string_view text) {
  std::string cs = LocaleCharset();
  // The plain "C" locale is taken as UTF-8, as file names on Linux are.
  if (IsUtf8Charset(cs) || IsAsciiCharset(cs)) return DecodeUtf8(text, true);
  std::string utf8 = Convert("UTF-8", cs.c_str(), text, "\xEF\xBF\xBD", 1);
  return Utf8ToUtf16(utf8);
}

std::string Utf16ToCodePage(std::u16string_view text) {
  std::string cs = LocaleCharset();
  if (IsUtf8Charset(cs) || IsAsciiCharset(cs)) return Utf16ToUtf8(text);
  std::string utf8 = Utf16ToUtf8(text);
  return Convert(cs.c_str(), "UTF-8", utf8, "?", 1);
}

std::string CodePageToUtf8(std::string_view text) {
  // In a UTF-8 (or plain C) locale the bytes are the system's own: a path passes unchanged.
  std::string cs = LocaleCharset();
  if (IsUtf8Charset(cs) || IsAsciiCharset(cs)) return std::string(text);
  return Utf16ToUtf8(CodePageToUtf16(text));
}

std::string Utf8ToCodePage(std::string_view text) {
  std::string cs = LocaleCharset();
  if (IsUtf8Charset(cs) || IsAsciiCharset(cs)) return std::string(text);
  return Utf16ToCodePage(Utf8ToUtf16(text));
}

void UseEnvironmentLocale() {
  std::setlocale(LC_ALL, "");
}

}  // namespace platform
