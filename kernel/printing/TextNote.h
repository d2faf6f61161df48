#pragma once
// The header or footer text of bitmap pages with its variables.
#include <cstdint>
#include <string>

#include "platform/Clock.h"

// "d.mmm yyyy": day without leading zero, a point, the locale's abbreviated month, a blank and
// the four-digit year.
std::u16string NoteDate(const platform::LocalDateTime& when);

// Replaces the first occurrence of each variable, in this order: "<D>" (today, NoteDate), "<P>"
// (page), "<A>" (page count), "<N>" (document name). Later variables are searched for after the
// earlier ones have been replaced.
std::u16string ExpandTextNote(std::u16string note, int32_t page, int32_t pageCount,
                              const std::u16string& documentName);
