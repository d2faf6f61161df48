#pragma once
// The layout of one bitmap page: orientation, page size in dots, the rectangle the picture is
// stretched into, and where the text note and the watermark go. Pure arithmetic, no drawing.
#include <cstdint>
#include <string>

#include "kernel/PageDots.h"

struct PageLayoutInput {
  int32_t bitmapWidth = 0;
  int32_t bitmapHeight = 0;
  int32_t resolutionX = 0;  // dpi of the picture's first page; below 1: one pixel a dot
  int32_t resolutionY = 0;
  int32_t printerDpiX = 0;
  int32_t printerDpiY = 0;
  int32_t pageWidthMm = 0;  // printable page, portrait sense
  int32_t pageHeightMm = 0;
  int32_t border = 0;
  bool fitToPage = false;
  bool forceLandscape = false;
  bool forcePortrait = false;
  bool neverScale = false;
};

struct LayoutRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const LayoutRect&) const = default;
};

struct PageLayout {
  // False when the page, the picture at the printer's resolution or the area it goes into comes
  // out as 0 dots: nothing of the picture would reach the paper.
  bool Printable() const;
  double factorX = 1.0;
  double factorY = 1.0;
  int32_t naturalWidth = 0;   // W
  int32_t naturalHeight = 0;  // H
  bool landscape = false;
  int32_t pageWidth = 0;
  int32_t pageHeight = 0;
  int32_t border = 0;  // the channel's border, held within kMaxDots
  LayoutRect target;
  double scale = 1.0;
};

PageLayout LayOutPage(const PageLayoutInput& in);

// The debug line: "Bitmap to be printed with scale factor %f in landscape orientation" (or
// portrait), six decimals with a point whatever the locale.
std::string ScaleFactorLine(double scale, bool landscape);

struct NotePlace {
  int32_t x = 0;
  int32_t y = 0;
};
// Where the text note goes for a position letter 'A'..'F'; any other letter is bottom right.
NotePlace TextNotePlace(char position, int32_t pageWidth, int32_t pageHeight, int32_t border,
                        int32_t textWidth, int32_t textHeight);

// The watermark's destination: stretched to the bordered page or centred at natural size, then
// clipped to the bordered page.
LayoutRect WatermarkRect(int32_t pageWidth, int32_t pageHeight, int32_t border,
                         int32_t watermarkWidth, int32_t watermarkHeight, bool stretchH,
                         bool stretchV);
