#pragma once
// One print document in progress: the spooler's printer and document and the PDF surface drawing
// into it.
#include <cairo.h>

#include <memory>
#include <string>

#include "platform/PrinterCanvas.h"
#include "platform/Spooler.h"

namespace platform {

struct CanvasPrinter::Job {
  ~Job();
  std::unique_ptr<Printer> printer;
  std::unique_ptr<Document> document;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  int dpiX = 0;
  int dpiY = 0;
  // The spooler's reason when a write failed.
  std::string writeError;
};

}  // namespace platform
