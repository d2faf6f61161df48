#pragma once
// One print document in progress on a printer device context: the context, the page it is on,
// the scale from the canvas's dots to the device's pixels and the font the text is drawn in.
#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include "platform/PrinterCanvas.h"

namespace platform {

namespace win32 {

struct DcDeleter {
  void operator()(HDC dc) const { DeleteDC(dc); }
};
using DeviceContext = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

struct FontDeleter {
  void operator()(HFONT font) const { DeleteObject(font); }
};
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

// A font as the canvas asks for it, `pixels` high (its em, as points are), in the given name.
FontHandle MakeFont(const Canvas::FontSpec& wanted, int pixels);

}  // namespace win32

struct CanvasPrinter::Job {
  ~Job();  // a document not ended is aborted

  // Selects the wanted font into the context (made once for each font); false when there is none.
  bool UseFont(const Canvas::FontSpec& wanted);
  int DeviceX(int dots) const { return MulDiv(dots, deviceDpiX, dpiX); }
  int DeviceY(int dots) const { return MulDiv(dots, deviceDpiY, dpiY); }

  // Declared before the context, so the context (which may still hold the font) goes first.
  win32::FontHandle font;
  std::string fontName;
  int fontSize = 0;
  win32::DeviceContext dc;
  bool docStarted = false;
  int dpiX = 0;  // the canvas's dots
  int dpiY = 0;
  int deviceDpiX = 0;  // the device's pixels
  int deviceDpiY = 0;
};

}  // namespace platform
