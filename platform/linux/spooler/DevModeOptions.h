#pragma once
// The one mapping between the settings block's values (DevMode.h) and the spooler's words for
// them: the queue's IPP defaults, the PPD's choices and a print dialog's options. Reading a
// queue's defaults, writing them and taking a dialog's choices all go through it (Linux only).
#include <cups/ipp.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/DevMode.h"

namespace platform::spooler {

struct DuplexWords {
  int16_t duplex;     // kDmDuplex…
  const char* sides;  // IPP sides
  const char* ppd;    // PPD Duplex choice
};
inline constexpr DuplexWords kDuplexWords[] = {
    {kDmDuplexSimplex, "one-sided", "None"},
    {kDmDuplexVertical, "two-sided-long-edge", "DuplexNoTumble"},
    {kDmDuplexHorizontal, "two-sided-short-edge", "DuplexTumble"},
};

// The words of a block's duplex value; anything but the two duplex values prints one-sided.
inline const DuplexWords& DuplexWordsOf(int16_t duplex) {
  for (const DuplexWords& w : kDuplexWords)
    if (w.duplex == duplex) return w;
  return kDuplexWords[0];
}

// The duplex value of an IPP sides keyword or a PPD Duplex choice; nothing for another word.
inline std::optional<int16_t> DuplexOf(std::string_view word) {
  for (const DuplexWords& w : kDuplexWords)
    if (word == w.sides || word == w.ppd) return w.duplex;
  return std::nullopt;
}

// IPP orientation-requested of a block's orientation, and back (reverse landscape counts as
// landscape; anything else is portrait).
inline ipp_orient_t IppOrientationOf(int16_t orientation) {
  return orientation == kDmOrientLandscape ? IPP_ORIENT_LANDSCAPE : IPP_ORIENT_PORTRAIT;
}
inline int16_t OrientationOf(int ippOrientation) {
  return ippOrientation == IPP_ORIENT_LANDSCAPE || ippOrientation == IPP_ORIENT_REVERSE_LANDSCAPE
             ? kDmOrientLandscape
             : kDmOrientPortrait;
}

// IPP print-color-mode of a block's colour, and back: any monochrome mode ("monochrome",
// "process-monochrome" …) is monochrome.
inline const char* IppColorModeOf(int16_t color) {
  return color == kDmColorMonochrome ? "monochrome" : "color";
}
inline int16_t ColorOfIppMode(const char* mode) {
  return mode && std::strstr(mode, "monochrome") ? kDmColorMonochrome : kDmColorColor;
}

}  // namespace platform::spooler
