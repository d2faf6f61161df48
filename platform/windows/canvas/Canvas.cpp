// Drawing on the printer device context: the canvas's dots scaled to the device's pixels, pictures
// through StretchDIBits (the picture's words are a top-down 32-bit DIB as they are), text in the
// device's pixels so that it keeps its shape whatever the dots' aspect.
#include <windows.h>
// The canvas's own TextOut, not the A/W macro.
#undef TextOut

#include "canvas/CanvasJob.h"
#include "platform/PrinterCanvas.h"
#include "system/Win32.h"

namespace platform {
namespace {

// The text's extent in the context's pixels with the font selected in it; nothing when the
// context cannot measure it.
std::optional<SIZE> Extent(HDC dc, const std::string& text) {
  const std::wstring wide = win32::Wide(text);
  SIZE size{};
  if (!GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size))
    return std::nullopt;
  return size;
}

// Measured without a document: on a memory context, the font as many pixels high as the page has
// dots, so the extent is in dots along the height (and scaled to the width's dots).
std::optional<SIZE> ExtentInDots(const Canvas::FontSpec& wanted, int dpiX, int dpiY,
                                 const std::string& text) {
  if (dpiX <= 0 || dpiY <= 0) return std::nullopt;
  win32::DeviceContext dc(CreateCompatibleDC(nullptr));
  win32::FontHandle font = win32::MakeFont(wanted, MulDiv(wanted.Size, dpiY, 72));
  if (!dc || !font) return std::nullopt;
  const HGDIOBJ old = SelectObject(dc.get(), font.get());
  std::optional<SIZE> size = Extent(dc.get(), text);
  SelectObject(dc.get(), old);
  if (size) size->cx = MulDiv(size->cx, dpiX, dpiY);
  return size;
}

// The part's pixels that are not white, drawn as filled rectangles of their colour, a run of
// equal pixels of a row at a time, stretched into `place`; false when the device refused one.
bool FillInkedRuns(HDC dc, const RECT& place, const Bitmap& source, const Rect& part) {
  const int64_t sw = part.Right - part.Left;
  const int64_t sh = part.Bottom - part.Top;
  const int64_t dw = place.right - place.left;
  const int64_t dh = place.bottom - place.top;
  for (int64_t y = 0; y < sh; ++y) {
    const uint32_t* row = source.Row(static_cast<int>(part.Top + y)) + part.Left;
    const LONG top = static_cast<LONG>(place.top + y * dh / sh);
    const LONG bottom = static_cast<LONG>(place.top + (y + 1) * dh / sh);
    for (int64_t x = 0; x < sw;) {
      const uint32_t colour = row[x] & 0xFFFFFF;
      int64_t end = x + 1;
      while (end < sw && (row[end] & 0xFFFFFF) == colour) ++end;
      if (colour != 0xFFFFFF) {
        const RECT run{static_cast<LONG>(place.left + x * dw / sw), top,
                       static_cast<LONG>(place.left + end * dw / sw), bottom};
        const HBRUSH brush =
            CreateSolidBrush(RGB((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF));
        const bool filled = brush && FillRect(dc, &run, brush);
        if (brush) DeleteObject(brush);
        if (!filled) return false;
      }
      x = end;
    }
  }
  return true;
}

}  // namespace

void Canvas::CopyRect(const Rect& dest, const Bitmap& source, const Rect& sourceRect) {
  if (!printer_.CheckDrawing()) return;
  const int sw = sourceRect.Right - sourceRect.Left;
  const int sh = sourceRect.Bottom - sourceRect.Top;
  if (source.Empty() || sw <= 0 || sh <= 0 || dest.Right == dest.Left || dest.Bottom == dest.Top)
    return;
  if (sourceRect.Left < 0 || sourceRect.Top < 0 || sourceRect.Right > source.Width() ||
      sourceRect.Bottom > source.Height()) {
    printer_.FailDrawing(Error{ErrorCode::Other, 0, "a picture's part lies outside the picture"});
    return;
  }
  // Pixels not decoded yet are decoded now; damaged, they cancel the document.
  if (Result<void> decoded = source.Decode(); !decoded) {
    printer_.FailDrawing(decoded.error());
    return;
  }
  CanvasPrinter::Job& job = *printer_.job_;
  HDC dc = job.dc.get();
  // The rows of the part only, as a top-down DIB of the picture's width: its first row is the
  // part's top, so no driver has to agree on where a top-down DIB's rows begin.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = source.Width();
  info.bmiHeader.biHeight = -sh;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetStretchBltMode(dc, HALFTONE);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  const int left = job.DeviceX(dest.Left);
  const int top = job.DeviceY(dest.Top);
  const RECT place{left, top, job.DeviceX(dest.Right), job.DeviceY(dest.Bottom)};
  const bool darken = CopyMode == CanvasCopyMode::SrcAnd;
  int lines =
      StretchDIBits(dc, place.left, place.top, place.right - place.left, place.bottom - place.top,
                    sourceRect.Left, 0, sw, sh, source.Row(sourceRect.Top), &info, DIB_RGB_COLORS,
                    darken ? SRCAND : SRCCOPY);
  // Drivers that cannot combine a picture with the page (PostScript has no raster operations)
  // get the picture's inked parts only: white leaves the page as darkening does.
  if (lines <= 0 && darken) lines = FillInkedRuns(dc, place, source, sourceRect) ? 1 : 0;
  if (lines <= 0) {  // none drawn, or GDI_ERROR
    printer_.FailDrawing(Error{ErrorCode::Other, 0,
                               "a picture of " + std::to_string(source.Width()) + " x " +
                                   std::to_string(source.Height()) +
                                   " pixels could not be drawn on the printer's page" +
                                   (darken ? " (darkening it)" : "")});
  }
}

void Canvas::TextOut(int x, int y, const std::string& text) {
  if (!printer_.CheckDrawing()) return;
  CanvasPrinter::Job& job = *printer_.job_;
  HDC dc = job.dc.get();
  if (!job.UseFont(Font)) {
    printer_.FailDrawing(Error{ErrorCode::Other, 0, "no font " + Font.Name + " can be made"});
    return;
  }
  // The cell is filled white first, as the canvas's default brush does.
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 255));
  SetTextColor(dc, RGB(0, 0, 0));
  SetTextAlign(dc, TA_TOP | TA_LEFT | TA_NOUPDATECP);
  const std::wstring wide = win32::Wide(text);
  if (!TextOutW(dc, job.DeviceX(x), job.DeviceY(y), wide.c_str(), static_cast<int>(wide.size()))) {
    printer_.FailDrawing(
        Error{ErrorCode::Other, 0, "a text could not be written on the printer's page"});
  }
}

int Canvas::TextWidth(const std::string& text) {
  CanvasPrinter::Job* job = printer_.job_.get();
  if (job && job->UseFont(Font)) {
    const std::optional<SIZE> size = Extent(job->dc.get(), text);
    return size ? MulDiv(size->cx, job->dpiX, job->deviceDpiX) : 0;
  }
  const std::optional<SIZE> size = ExtentInDots(Font, printer_.dpiX_, printer_.dpiY_, text);
  return size ? size->cx : 0;
}

int Canvas::TextHeight(const std::string& text) {
  CanvasPrinter::Job* job = printer_.job_.get();
  if (job && job->UseFont(Font)) {
    const std::optional<SIZE> size = Extent(job->dc.get(), text);
    return size ? MulDiv(size->cy, job->dpiY, job->deviceDpiY) : 0;
  }
  const std::optional<SIZE> size = ExtentInDots(Font, printer_.dpiX_, printer_.dpiY_, text);
  return size ? size->cy : 0;
}

}  // namespace platform
