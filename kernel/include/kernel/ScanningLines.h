#pragma once
// The log lines that mark the start and the end of scanning; readers of the log (the journal's
// priorities) tell the program's start-up from its work by them.
#include <string_view>

inline constexpr std::u16string_view kScanningStarted =
    u"Print channel scanning started, waiting for new print files now ...";
inline constexpr std::u16string_view kScanningStopped = u"Print channel scanning stopped";
