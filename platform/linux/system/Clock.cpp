#include "platform/Clock.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/time.h>

#include <clocale>
#include <cstring>
#include <ctime>
#include <cwchar>

#include "system/LocalTime.h"

namespace platform {

LocalDateTime Now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return LocalTimeOf(tv.tv_sec, static_cast<int>(tv.tv_usec / 1000));
}

namespace {

// The one character between %H and %M of a time format, decoded in the current thread's locale;
// ":" when there is no single character between them.
std::u16string SeparatorOf(const char* fmt) {
  const char* hours = fmt ? std::strstr(fmt, "%H") : nullptr;
  if (!hours || hours[2] == '%' || hours[2] == '\0') return u":";
  const char* p = hours + 2;
  std::mbstate_t state{};
  wchar_t c = 0;
  std::size_t length = std::mbrtowc(&c, p, std::strlen(p), &state);
  if (length == 0 || length == static_cast<std::size_t>(-1) ||
      length == static_cast<std::size_t>(-2) || std::strncmp(p + length, "%M", 2) != 0)
    return u":";
  auto code = static_cast<char32_t>(c);
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return u":";
  if (code < 0x10000) return std::u16string(1, static_cast<char16_t>(code));
  return {static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)),
          static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF))};
}

}  // namespace

std::u16string TimeSeparator() {
  // The time format is "%H:%M:%S" or alike, in the character set of the time locale: the one
  // character between %H and %M is the separator, however many bytes it takes.
  const char* timeName = setlocale(LC_TIME, nullptr);
  const char* typeName = setlocale(LC_CTYPE, nullptr);
  if (!timeName || !typeName || std::strcmp(timeName, typeName) == 0)
    return SeparatorOf(nl_langinfo(T_FMT));
  // Character types from another locale: decode in the time locale's own character set.
  locale_t timeLocale =
      newlocale(LC_CTYPE_MASK | LC_TIME_MASK, timeName, static_cast<locale_t>(nullptr));
  if (timeLocale == static_cast<locale_t>(nullptr)) return u":";
  locale_t previous = uselocale(timeLocale);
  std::u16string separator = SeparatorOf(nl_langinfo_l(T_FMT, timeLocale));
  uselocale(previous);
  freelocale(timeLocale);
  return separator;
}

std::string AbbreviatedMonthName(int month) {
  static const nl_item kItems[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                     ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  if (month < 1 || month > 12) return std::string();
  const char* name = nl_langinfo(kItems[month - 1]);
  return name ? name : "";
}

int32_t PackDosDateTime(const LocalDateTime& t) {
  uint32_t date = (static_cast<uint32_t>(t.year - 1980) << 9) |
                  (static_cast<uint32_t>(t.month) << 5) | static_cast<uint32_t>(t.day);
  uint32_t time = (static_cast<uint32_t>(t.hour) << 11) | (static_cast<uint32_t>(t.minute) << 5) |
                  static_cast<uint32_t>(t.second / 2);
  return static_cast<int32_t>((date << 16) | time);
}

}  // namespace platform
