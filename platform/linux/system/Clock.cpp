#include "platform/Clock.h"

#include <langinfo.h>
#include <locale.h>
#include <sys/time.h>

#include <clocale>
#include <cstring>
#include <ctime>
#include <cwchar>

namespace platform {

LocalDateTime Now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm parts{};
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &parts);
  LocalDateTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  t.millisecond = static_cast<int>(tv.tv_usec / 1000);
  return t;
}

std::u16string TimeSeparator() {
  // The time format is "%H:%M:%S" or alike, in the character set of the time locale: the one
  // character between %H and %M is the separator, however many bytes it takes.
  locale_t timeLocale = newlocale(LC_CTYPE_MASK | LC_TIME_MASK, setlocale(LC_TIME, nullptr),
                                  static_cast<locale_t>(nullptr));
  if (timeLocale == static_cast<locale_t>(nullptr)) return u":";
  std::u16string separator = u":";
  const char* fmt = nl_langinfo_l(T_FMT, timeLocale);
  const char* hours = fmt ? std::strstr(fmt, "%H") : nullptr;
  if (hours && hours[2] != '%' && hours[2] != '\0') {
    const char* p = hours + 2;
    locale_t previous = uselocale(timeLocale);
    std::mbstate_t state{};
    wchar_t c = 0;
    std::size_t length = std::mbrtowc(&c, p, std::strlen(p), &state);
    uselocale(previous);
    bool oneCharacter = length != 0 && length != static_cast<std::size_t>(-1) &&
                        length != static_cast<std::size_t>(-2) &&
                        std::strncmp(p + length, "%M", 2) == 0;
    auto code = static_cast<char32_t>(c);
    if (oneCharacter && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
      separator.clear();
      if (code < 0x10000) {
        separator += static_cast<char16_t>(code);
      } else {
        separator += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
        separator += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
      }
    }
  }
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
