// Interim: the GDI canvas, the picture decoders and the HQ PDF engine are not built into the
// Windows flavour yet. Until they are, each entry the kernel links fails with that said, so that a
// job that needs one is reported as failed, never as printed. This file goes when they land.
#include <cstdint>

#include "pdf2image/Pdf2Image.h"
#include "platform/Bitmap.h"
#include "platform/ImageReader.h"
#include "platform/PrinterCanvas.h"
#include "platform/Spooler.h"

namespace platform {

namespace {

Error NotBuilt(const std::string& what) {
  return Error{ErrorCode::Other, 0, what + " is not built into the Windows flavour yet"};
}

}  // namespace

struct CanvasPrinter::Job {};

CanvasPrinter::CanvasPrinter(std::function<Spooler*()> spooler) : spooler_(std::move(spooler)) {}
CanvasPrinter::~CanvasPrinter() = default;

// The printers are the spooler's, as they are for the raw path, which checks a channel's printer
// against this list.
const std::vector<std::string>& CanvasPrinter::Printers() {
  Spooler* spooler = spooler_ ? spooler_() : nullptr;
  printers_ = spooler ? spooler->PrinterNames().value_or({}) : std::vector<std::string>{};
  return printers_;
}

void CanvasPrinter::SetPrinterIndex(int index) {
  const bool listed = index >= 0 && index < static_cast<int>(printers_.size());
  index_ = listed ? index : -1;
  printerName_ = listed ? printers_[static_cast<std::size_t>(index)] : std::string();
}

void CanvasPrinter::SetPageSize(int widthDots, int heightDots, int dpiX, int dpiY) {
  widthDots_ = widthDots;
  heightDots_ = heightDots;
  dpiX_ = dpiX;
  dpiY_ = dpiY;
}

bool CanvasPrinter::Printing() const {
  return false;
}

Result<void> CanvasPrinter::BeginDoc() {
  return NotBuilt("Printing on a device context");
}

Result<void> CanvasPrinter::NewPage() {
  return NotBuilt("Printing on a device context");
}

Result<void> CanvasPrinter::EndDoc() {
  return NotBuilt("Printing on a device context");
}

void CanvasPrinter::Abort() {}

// No document ever begins, so nothing is drawn: every drawing is refused by BeginDoc first.
void Canvas::StretchDraw(const Rect&, const Bitmap&) {}
void Canvas::TextOut(int, int, const std::string&) {}
int Canvas::TextWidth(const std::string&) {
  return 0;
}
int Canvas::TextHeight(const std::string&) {
  return 0;
}
void Canvas::CopyRect(const Rect&, const Bitmap&, const Rect&) {}

Result<void> Bitmap::LoadFromFile(const std::string&, int64_t, int) {
  return NotBuilt("Decoding BMP pictures");
}

Result<Bitmap> Reduced(const Bitmap&, int, int) {
  return NotBuilt("Reducing pictures");
}

Result<int> ImageReader::LoadFromFileTIFF(const std::string&) {
  return NotBuilt("Decoding TIFF and G3 pictures");
}

Result<void> ImageReader::LoadFromFileJpeg(const std::string&) {
  return NotBuilt("Decoding JPEG pictures");
}

Result<void> ImageReader::LoadFromFileGIF(const std::string&) {
  return NotBuilt("Decoding GIF pictures");
}

}  // namespace platform

// The HQ engine fails every conversion: it writes no file.
int32_t Pdf2ImageConvert(const char*, int32_t, int32_t) {
  return 1;
}
