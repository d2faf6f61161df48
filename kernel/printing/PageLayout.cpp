#include "printing/PageLayout.h"

#include <algorithm>
#include <charconv>

int32_t DotsOf(int32_t dpi, int32_t millimetres) {
  return static_cast<int32_t>(static_cast<int64_t>(dpi) * millimetres * 10 / 254);
}

PageLayout LayOutPage(const PageLayoutInput& in) {
  PageLayout out;
  if (in.resolutionX >= 1) out.factorX = static_cast<double>(in.printerDpiX) / in.resolutionX;
  if (in.resolutionY >= 1) out.factorY = static_cast<double>(in.printerDpiY) / in.resolutionY;
  out.naturalHeight = static_cast<int32_t>(in.bitmapHeight * out.factorY);
  out.naturalWidth = static_cast<int32_t>(in.bitmapWidth * out.factorX);
  const int32_t w = out.naturalWidth;
  const int32_t h = out.naturalHeight;

  out.landscape = w > h ? true : in.forceLandscape;
  if (in.forcePortrait) out.landscape = false;
  if (out.landscape) {
    out.pageWidth = DotsOf(in.printerDpiY, in.pageHeightMm);
    out.pageHeight = DotsOf(in.printerDpiX, in.pageWidthMm);
  } else {
    out.pageWidth = DotsOf(in.printerDpiX, in.pageWidthMm);
    out.pageHeight = DotsOf(in.printerDpiY, in.pageHeightMm);
  }

  const int32_t b = in.border;
  out.target.left = b;
  out.target.top = b;
  double fitX = static_cast<double>(out.pageWidth - 2 * b) / w;
  double fitY = static_cast<double>(out.pageHeight - 2 * b) / h;
  if ((fitX > 1.0 && fitY > 1.0 && !in.fitToPage) || in.neverScale) {
    out.target.right = b + w;
    out.target.bottom = b + h;
    out.scale = 1.0;
  } else if (fitX == fitY) {
    out.target.right = out.pageWidth - b;
    out.target.bottom = out.pageHeight - b;
    out.scale = fitY;
  } else if (fitX < fitY) {
    out.target.right = out.pageWidth - b;
    out.target.bottom = static_cast<int32_t>(b + fitX * h);
    out.scale = fitX;
  } else {
    out.target.bottom = out.pageHeight - b;
    out.target.right = static_cast<int32_t>(b + fitY * w);
    out.scale = fitY;
  }
  return out;
}

std::string ScaleFactorLine(double scale, bool landscape) {
  char number[64];
  auto result = std::to_chars(number, number + sizeof number, scale, std::chars_format::fixed, 6);
  return "Bitmap to be printed with scale factor " + std::string(number, result.ptr) + " in " +
         (landscape ? "landscape" : "portrait") + " orientation";
}

NotePlace TextNotePlace(char position, int32_t pageWidth, int32_t pageHeight, int32_t border,
                        int32_t textWidth, int32_t textHeight) {
  const int32_t left = border;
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
  r.left = std::max(r.left, border);
  r.right = std::min(r.right, pageWidth - border);
  r.top = std::max(r.top, border);
  r.bottom = std::min(r.bottom, pageHeight - border);
  return r;
}
