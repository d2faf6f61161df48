#pragma once
// Local date and time as the log, the archive names and the text note need them.
#include <cstdint>
#include <string>

namespace platform {

struct LocalDateTime {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;
  int hour = 0;  // 0..23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

LocalDateTime Now();

// The locale's separator between hours and minutes as one whole character in UTF-16 (a
// separator outside ASCII, such as "\u65F6" in Chinese locales, is one character of several
// bytes); ":" when the locale's time format puts no single character between them.
std::u16string TimeSeparator();

// The locale's abbreviated name of a month (1..12), as 8-bit text of the locale.
std::string AbbreviatedMonthName(int month);

// A local date and time packed as a DOS date and time (date in the high word), 2-second steps.
int32_t PackDosDateTime(const LocalDateTime& t);

}  // namespace platform
