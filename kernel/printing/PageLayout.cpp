/*
 * Turns a bitmap's pixel size and resolution, the printer's dpi and the page in millimetres into
 * dots: the orientation, the page size and the target rectangle, plus the places for the note and
 * the watermark. DotsOf sizes the page, and the Held overloads keep every length within ±kMaxDots.
 */
#include "printing/PageLayout.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace {

// Clamps an integer length to ±kMaxDots before narrowing, so the cast to int32 never wraps.
int32_t Held(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, -kMaxDots, kMaxDots));
}

// A floating-point length truncated toward zero, held within the bound (NaN counts as 0).
int32_t Held(double value) {
  // Only NaN compares unequal to itself.
  if (!(value == value)) return 0;
  return static_cast<int32_t>(
      std::clamp(value, -static_cast<double>(kMaxDots), static_cast<double>(kMaxDots)));
}

}  // namespace

// Example: 300 dpi and 210 mm give a product of 63000, a whole part of 248 and a remainder of 8,
// so 2480 + 80/254 = 2480 dots, the same as 630000/254 truncated.
int32_t DotsOf(int32_t dpi, int32_t millimetres) {
  // dpi x mm fits 63 bits; the factor 10 is applied after splitting off the multiples of 254,
  // which truncates exactly as (dpi x mm x 10) / 254 would.
  const int64_t product = static_cast<int64_t>(dpi) * millimetres;
  const int64_t whole = product / 254;
  // A whole part already past the bound saturates with its sign.
  if (whole > kMaxDots || whole < -kMaxDots) return whole > 0 ? kMaxDots : -kMaxDots;
  return Held(whole * 10 + (product % 254) * 10 / 254);
}

bool PageLayout::Printable() const {
  return pageWidth > 0 && pageHeight > 0 && naturalWidth > 0 && naturalHeight > 0 &&
         target.right > target.left && target.bottom > target.top;
}

PageLayout LayOutPage(const PageLayoutInput& in) {
  PageLayout out;
  // Example: a 300 dpi picture on a 600 dpi printer gives factor 2.0, so 2480 pixels become 4960
  // dots.
  if (in.resolutionX >= 1) out.factorX = static_cast<double>(in.printerDpiX) / in.resolutionX;
  if (in.resolutionY >= 1) out.factorY = static_cast<double>(in.printerDpiY) / in.resolutionY;
  out.naturalHeight = Held(in.bitmapHeight * out.factorY);
  out.naturalWidth = Held(in.bitmapWidth * out.factorX);
  const int64_t w = out.naturalWidth;
  const int64_t h = out.naturalHeight;

  // A picture wider than tall always turns landscape; otherwise forceLandscape decides, and
  // forcePortrait overrides both.
  out.landscape = w > h ? true : in.forceLandscape;
  if (in.forcePortrait) out.landscape = false;
  if (out.landscape) {
    // Landscape swaps the page's sides: its width is the portrait height, measured at the Y
    // resolution.
    out.pageWidth = DotsOf(in.printerDpiY, in.pageHeightMm);
    out.pageHeight = DotsOf(in.printerDpiX, in.pageWidthMm);
  } else {
    out.pageWidth = DotsOf(in.printerDpiX, in.pageWidthMm);
    out.pageHeight = DotsOf(in.printerDpiY, in.pageHeightMm);
  }

  const int64_t b = Held(static_cast<int64_t>(in.border));
  out.border = static_cast<int32_t>(b);
  out.target.left = static_cast<int32_t>(b);
  out.target.top = static_cast<int32_t>(b);
  if (w <= 0 || h <= 0) {
    // A picture of no dots has no scale: it is not printable, and nothing is divided by 0.
    out.target.right = out.target.left;
    out.target.bottom = out.target.top;
    return out;
  }
  // Each fit is the room inside both borders over the natural size, e.g. (2480 - 2·50) / 4960 =
  // 0.48.
  double fitX = static_cast<double>(out.pageWidth - 2 * b) / static_cast<double>(w);
  double fitY = static_cast<double>(out.pageHeight - 2 * b) / static_cast<double>(h);
  // Both fits must exceed 1 strictly to keep the natural size; neverScale keeps it even when the
  // picture overflows the page.
  if ((fitX > 1.0 && fitY > 1.0 && !in.fitToPage) || in.neverScale) {
    out.target.right = Held(b + w);
    out.target.bottom = Held(b + h);
    out.scale = 1.0;
  } else if (fitX == fitY) {
    out.target.right = Held(out.pageWidth - b);
    out.target.bottom = Held(out.pageHeight - b);
    out.scale = fitY;
  } else if (fitX < fitY) {
    out.target.right = Held(out.pageWidth - b);
    // A drawn side is at least one dot, however thin the picture: a side of none prints nothing.
    out.target.bottom =
        std::max(Held(static_cast<double>(b) + fitX * static_cast<double>(h)), Held(b + 1));
    out.scale = fitX;
  } else {
    out.target.bottom = Held(out.pageHeight - b);
    out.target.right =
        std::max(Held(static_cast<double>(b) + fitY * static_cast<double>(w)), Held(b + 1));
    out.scale = fitY;
  }
  return out;
}

std::string ScaleFactorLine(double scale, bool landscape) {
  char number[64];
  // Fixed notation with six decimals: 0.5 becomes "0.500000", and to_chars ignores the locale.
  auto result = std::to_chars(number, number + sizeof number, scale, std::chars_format::fixed, 6);
  return "Bitmap to be printed with scale factor " + std::string(number, result.ptr) + " in " +
         (landscape ? "landscape" : "portrait") + " orientation";
}

NotePlace TextNotePlace(char position, int32_t pageWidth, int32_t pageHeight, int32_t border,
                        int32_t textWidth, int32_t textHeight) {
  const int32_t left = border;
  // The centred column ignores the border; e.g. a page of 2480 and a text of 400 give x 1040. The
  // bottom row sits two text heights above the foot of the page.
  const int32_t centre = (pageWidth - textWidth) / 2;
  const int32_t right = pageWidth - border - textWidth;
  const int32_t bottom = pageHeight - 2 * textHeight;
  switch (position) {
    case 'A':
      return {left, 0};
    case 'B':
      return {centre, 0};
    case 'C':
      return {right, 0};
    case 'D':
      return {left, bottom};
    case 'E':
      return {centre, bottom};
    default:
      return {right, bottom};
  }
}

LayoutRect WatermarkRect(int32_t pageWidth, int32_t pageHeight, int32_t border,
                         int32_t watermarkWidth, int32_t watermarkHeight, bool stretchH,
                         bool stretchV) {
  LayoutRect r;
  if (stretchH) {
    r.left = border;
    r.right = pageWidth - border;
  } else {
    r.left = (pageWidth - watermarkWidth) / 2;
    r.right = (pageWidth + watermarkWidth) / 2;
  }
  if (stretchV) {
    r.top = border;
    r.bottom = pageHeight - border;
  } else {
    r.top = (pageHeight - watermarkHeight) / 2;
    r.bottom = (pageHeight + watermarkHeight) / 2;
  }
  // A centred watermark larger than the page is cut back: width 3000 on a 2480 page with border 50
  // goes from -260..2740 to 50..2430.
  r.left = std::max(r.left, border);
  r.right = std::min(r.right, pageWidth - border);
  r.top = std::max(r.top, border);
  r.bottom = std::min(r.bottom, pageHeight - border);
  return r;
}
