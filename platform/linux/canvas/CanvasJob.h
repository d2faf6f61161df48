#pragma once
// One print document in progress: the spooler's printer and document, the PDF surface drawing
// into it, and the pictures whose own compressed data goes into the document.
#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "canvas/PdfImageSplicer.h"
#include "platform/PrinterCanvas.h"
#include "platform/Spooler.h"

namespace platform {

// The one-pixel stand-in surface of a picture whose data the splicer embeds. It lives until its
// page has been written.
struct SplicedPicture {
  explicit SplicedPicture(cairo_surface_t* surface) : surface(surface) {}
  ~SplicedPicture();
  SplicedPicture(const SplicedPicture&) = delete;
  SplicedPicture& operator=(const SplicedPicture&) = delete;
  cairo_surface_t* surface;
};

struct CanvasPrinter::Job {
  ~Job();

  std::unique_ptr<Printer> printer;
  std::unique_ptr<Document> document;
  std::unique_ptr<PdfImageSplicer> splicer;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int dpiX = 0;
  int dpiY = 0;
  // The spooler's reason when a write failed.
  std::string writeError;
  std::vector<std::unique_ptr<SplicedPicture>> pictures;
  // Something was drawn since the last page was written; pages written so far.
  bool pageDrawn = false;
  int pagesWritten = 0;
  // What is wrong with a picture's data that was to go in unread: it cancels the document.
  std::string damage;
};

}  // namespace platform
