#pragma once
// A time in seconds since the epoch as the local calendar date and time.
#include <ctime>

#include "platform/Clock.h"

namespace platform {

inline LocalDateTime LocalTimeOf(time_t secs, int millisecond = 0) {
  tm parts{};
  localtime_r(&secs, &parts);
  LocalDateTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  t.millisecond = millisecond;
  return t;
}

}  // namespace platform
