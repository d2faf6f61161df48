// What the printer object is on every system: the printer chosen from the spooler's list, the
// page of the next document, and a drawing's failure kept until it is returned.
#include "platform/PrinterCanvas.h"
#include "platform/Spooler.h"
// Each system's own job: the destructor below ends it.
#include "canvas/CanvasJob.h"

namespace platform {

// The spooler is fetched through the function on each use; a null function, or one returning null,
// leaves the printer list empty and OpenForDocument failing.
CanvasPrinter::CanvasPrinter(std::function<Spooler*()> spooler) : spooler_(std::move(spooler)) {}

CanvasPrinter::~CanvasPrinter() {
  Abort();
}

const std::vector<std::string>& CanvasPrinter::Printers() {
  Spooler* spooler = spooler_ ? spooler_() : nullptr;
  // The list is refreshed on every call, and a failed spooler query gives an empty list;
  // SetPrinterIndex indexes into whatever this call last stored.
  printers_ = spooler ? spooler->PrinterNames().value_or({}) : std::vector<std::string>{};
  return printers_;
}

void CanvasPrinter::SetPrinterIndex(int index) {
  // An index out of range, including any index given before Printers was called, clears the
  // choice.
  if (index >= 0 && index < static_cast<int>(printers_.size())) {
    index_ = index;
    printerName_ = printers_[static_cast<std::size_t>(index)];
  } else {
    index_ = -1;
    printerName_.clear();
  }
}

void CanvasPrinter::SetPageSize(int widthDots, int heightDots, int dpiX, int dpiY) {
  widthDots_ = widthDots;
  heightDots_ = heightDots;
  dpiX_ = dpiX;
  dpiY_ = dpiY;
}

bool CanvasPrinter::Printing() const {
  return job_ != nullptr;
}

bool CanvasPrinter::DocumentToDrawOn() {
  // Once a drawing failure is recorded, every later drawing step returns false until
  // DrawingFailure takes it.
  if (drawingFailure_) return false;
  if (!job_) {
    drawingFailure_ = Error{ErrorCode::Other, 0, "nothing can be drawn without a print document"};
    return false;
  }
  return true;
}

Error CanvasPrinter::Fail(const std::string& what) {
  Abort();
  return Error{ErrorCode::Other, 0, what};
}

// The failure is stored rather than returned, so drawing calls that return nothing can report it
// later.
void CanvasPrinter::FailDrawing(Error error) {
  Abort();
  drawingFailure_ = std::move(error);
}

Result<void> CanvasPrinter::DrawingFailure() {
  if (!drawingFailure_) return {};
  // Taking the stored failure clears it, so each failure is reported once.
  Error error = std::move(*drawingFailure_);
  drawingFailure_.reset();
  return error;
}

Result<std::unique_ptr<Printer>> CanvasPrinter::OpenForDocument() {
  if (job_) return Fail("a print document is already in progress");
  // A failure left from an earlier document is dropped before a new one is opened.
  drawingFailure_.reset();
  if (printerName_.empty()) return Fail("no printer is chosen for the print document");
  if (widthDots_ <= 0 || heightDots_ <= 0 || dpiX_ <= 0 || dpiY_ <= 0) {
    return Fail("the page size " + std::to_string(widthDots_) + " x " +
                std::to_string(heightDots_) + " dots at " + std::to_string(dpiX_) + " x " +
                std::to_string(dpiY_) + " dpi cannot be printed");
  }
  Spooler* spooler = spooler_ ? spooler_() : nullptr;
  if (!spooler) return Fail("no printer spooler is available");
  Result<std::unique_ptr<Printer>> printer =
      spooler->OpenPrinter(printerName_, PrinterAccess::Normal);
  if (!printer) {
    return Fail("the printer " + printerName_ + " cannot be opened: " + printer.error().text);
  }
  return printer;
}

void Canvas::StretchDraw(const Rect& dest, const Bitmap& bitmap) {
  // The whole bitmap is passed as the source rectangle.
  CopyRect(dest, bitmap, Rect{0, 0, bitmap.Width(), bitmap.Height()});
}

}  // namespace platform
