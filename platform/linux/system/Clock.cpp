#include "platform/Clock.h"

#include <langinfo.h>
#include <sys/time.h>

#include <ctime>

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

char TimeSeparator() {
  // The locale's time format is "%H:%M:%S" or alike; the character after %H is the separator.
  const char* fmt = nl_langinfo(T_FMT);
  if (fmt) {
    for (const char* p = fmt; p[0] && p[1] && p[2]; ++p) {
      if (p[0] == '%' && p[1] == 'H' && p[2] != '%') return p[2];
    }
  }
  return ':';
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
