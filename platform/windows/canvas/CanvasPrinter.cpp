// The printer object on a printer device context: the printer's own settings (the channel's, as
// written into the printer) with the document's orientation, pages sized by the device, every
// page drawn by the driver into one spooler job.
#include <windows.h>

#include <vector>

#include "canvas/CanvasJob.h"
#include "platform/DevMode.h"
#include "platform/PrinterCanvas.h"
#include "platform/Spooler.h"
#include "system/Win32.h"

namespace platform {

namespace win32 {

// A negative height asks for the character height (the em) rather than the cell height, so
// `pixels` is the font's size as points measure it. Weight is normal, with no italic, underline or
// strike-out, and TrueType outlines are preferred. A font that cannot be made leaves the handle
// empty.
FontHandle MakeFont(const Canvas::FontSpec& wanted, int pixels) {
  return FontHandle(CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                DEFAULT_PITCH | FF_DONTCARE, Wide(wanted.Name).c_str()));
}

}  // namespace win32

// Only a document that StartDoc accepted is aborted. EndDoc clears docStarted before it drops the
// job, so a document it has ended is not aborted here as well.
CanvasPrinter::Job::~Job() {
  if (docStarted) AbortDoc(dc.get());
}

// The font is remade only when the name or size differs from the last one made. Points become
// device pixels: 10 pt at 600 dpi gives MulDiv(10, 600, 72) = 83. When the font is unchanged, it
// is still the one selected.
bool CanvasPrinter::Job::UseFont(const Canvas::FontSpec& wanted) {
  if (!font || wanted.Name != fontName || wanted.Size != fontSize) {
    win32::FontHandle made = win32::MakeFont(wanted, MulDiv(wanted.Size, deviceDpiY, 72));
    if (!made) return false;
    // The new font goes in before the old one is deleted.
    SelectObject(dc.get(), made.get());
    font = std::move(made);
    fontName = wanted.Name;
    fontSize = wanted.Size;
  }
  return true;
}

// The steps run in order: open the printer, read its settings, set the orientation, create the
// context from them, read its resolution, start the document, then start the first page. Any
// failure before StartDoc drops the local job, with nothing to abort.
Result<void> CanvasPrinter::BeginDoc() {
  Result<std::unique_ptr<Printer>> printer = OpenForDocument();
  if (!printer) return printer.error();
  Result<std::vector<uint8_t>> settings = (*printer)->ReadSettings(SettingsForm::Wide);
  if (!settings) {
    return Fail("the settings of the printer " + printerName_ +
                " cannot be read: " + settings.error().text);
  }
  // A block shorter than DEVMODEW cannot be read as one, which the cast below needs.
  if (settings->size() < sizeof(DEVMODEW)) {
    return Fail("the settings of the printer " + printerName_ + " are damaged");
  }
  // The block's own memory, aligned as any allocation is.
  auto* mode = reinterpret_cast<DEVMODEW*>(settings->data());
  // Only the orientation is changed; every other field keeps the printer's own setting.
  mode->dmFields |= DM_ORIENTATION;
  mode->dmOrientation =
      Orientation == PrinterOrientation::poLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;

  auto job = std::make_unique<Job>();
  job->dpiX = dpiX_;
  job->dpiY = dpiY_;
  job->dc.reset(CreateDCW(L"WINSPOOL", win32::Wide((*printer)->Name()).c_str(), nullptr, mode));
  if (!job->dc) {
    return Fail("the printer " + printerName_ +
                " cannot be drawn on: " + win32::LastError("CreateDC").text);
  }
  // These are the device's pixels per inch, which DeviceX and DeviceY scale to. A zero would give
  // the dots no scale.
  job->deviceDpiX = GetDeviceCaps(job->dc.get(), LOGPIXELSX);
  job->deviceDpiY = GetDeviceCaps(job->dc.get(), LOGPIXELSY);
  if (job->deviceDpiX <= 0 || job->deviceDpiY <= 0) {
    return Fail("the printer " + printerName_ + " reports no resolution");
  }
  const std::wstring title = win32::Wide(Title);
  DOCINFOW info{};
  info.cbSize = sizeof info;
  info.lpszDocName = title.c_str();
  const int id = StartDocW(job->dc.get(), &info);
  if (id <= 0) {
    return Fail("the printer " + printerName_ +
                " did not take the print document: " + win32::LastError("StartDoc").text);
  }
  job->docStarted = true;
  lastJobId_ = id;
  lastJobIdentity_ = {};
  // The job is kept even on failure, so resetting it later aborts the document that was already
  // started.
  if (::StartPage(job->dc.get()) <= 0) {
    const Error why = win32::LastError("StartPage");
    job_ = std::move(job);
    return Fail("the printer " + printerName_ + " did not begin a page: " + why.text);
  }
  job_ = std::move(job);
  return {};
}

bool CanvasPrinter::CheckDrawing() {
  return DocumentToDrawOn();
}

// Between BeginDoc and EndDoc one page is always open, so this ends that page and opens the next.
Result<void> CanvasPrinter::NewPage() {
  if (!CheckDrawing()) return DrawingFailure();
  if (::EndPage(job_->dc.get()) <= 0) {
    return Fail("the printer " + printerName_ +
                " did not take a page: " + win32::LastError("EndPage").text);
  }
  if (::StartPage(job_->dc.get()) <= 0) {
    return Fail("the printer " + printerName_ +
                " did not begin a page: " + win32::LastError("StartPage").text);
  }
  return {};
}

Result<void> CanvasPrinter::EndDoc() {
  if (!CheckDrawing()) return DrawingFailure();
  if (::EndPage(job_->dc.get()) <= 0) {
    return Fail("the printer " + printerName_ +
                " did not take a page: " + win32::LastError("EndPage").text);
  }
  // The error is read straight after EndDoc, before any other call can replace it. docStarted is
  // cleared so the job's end does not abort a document that EndDoc has already ended or refused.
  const int ended = ::EndDoc(job_->dc.get());
  const Error why = win32::LastError("EndDoc");
  job_->docStarted = false;
  job_.reset();
  if (ended <= 0) {
    return Error{why.code, why.systemCode,
                 "the printer " + printerName_ + " refused the print document: " + why.text};
  }
  return {};
}

// Any recorded drawing failure is forgotten, so the next document starts clean.
void CanvasPrinter::Abort() {
  drawingFailure_.reset();
  // The job's end aborts the document: the spooler drops what it was given.
  job_.reset();
}

}  // namespace platform
