#include "platform/Clock.h"

#include "system/Win32.h"

namespace platform {

LocalDateTime Now() {
  SYSTEMTIME t{};
  GetLocalTime(&t);
  return LocalDateTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds};
}

std::u16string TimeSeparator() {
  // The user's time format ("HH:mm:ss"): the one character between the hours and the minutes.
  wchar_t format[80] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_STIMEFORMAT, format, 80) > 0) {
    const std::wstring f(format);
    const std::size_t hours = f.find_last_of(L"Hh");
    if (hours != std::wstring::npos && hours + 2 < f.size() &&
        (f[hours + 2] == L'm' || f[hours + 2] == L'M')) {
      return std::u16string(1, static_cast<char16_t>(f[hours + 1]));
    }
  }
  return u":";
}

std::string AbbreviatedMonthName(int month) {
  if (month < 1 || month > 12) return std::string();
  char name[80] = {};
  // 8-bit text of the system code page, as the interface promises.
  const int n = GetLocaleInfoA(
      LOCALE_USER_DEFAULT, static_cast<LCTYPE>(LOCALE_SABBREVMONTHNAME1 + (month - 1)), name, 80);
  return n > 1 ? std::string(name, static_cast<std::size_t>(n - 1)) : std::string();
}

// The system's own packing (FileTimeToDosDateTime): a date it cannot pack gives 0.
int32_t PackDosDateTime(const LocalDateTime& t) {
  WORD date = 0, time = 0;
  FILETIME local{};
  const SYSTEMTIME s{static_cast<WORD>(t.year),
                     static_cast<WORD>(t.month),
                     0,
                     static_cast<WORD>(t.day),
                     static_cast<WORD>(t.hour),
                     static_cast<WORD>(t.minute),
                     static_cast<WORD>(t.second),
                     0};
  if (!SystemTimeToFileTime(&s, &local) || !FileTimeToDosDateTime(&local, &date, &time)) return 0;
  return static_cast<int32_t>((static_cast<uint32_t>(date) << 16) | time);
}

}  // namespace platform
