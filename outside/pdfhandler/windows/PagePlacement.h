#pragma once
// Where a PDF page goes on the paper when the SQ engine prints it on a device context.
#include "pdfhandler/DirectPrint.h"

namespace pdfhandler {

// The printable area of the paper in device pixels, and the device's resolution.
struct Paper {
  int width = 0;
  int height = 0;
  int dpiX = 0;
  int dpiY = 0;
};

// Where and how large a page goes on the paper, in device pixels from the printable area's corner.
struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool turned = false;  // a quarter clockwise
  double dpi = 0;       // the resolution to render the page at
};

// A page of the given size in points: fitted to the printable area (up or down) or at its true
// size; with autoRotateCenter turned when its orientation is not the paper's, and centred, else at
// the corner.
Placement Place(double pageWidthPt, double pageHeightPt, const Paper& paper,
                const PrintOptions& options);

}  // namespace pdfhandler
