#pragma once
// One print document in progress: the spooler's printer and document, the PDF surface drawing
// into it, and the pictures whose own compressed data goes into the document.
#include <cairo.h>

#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "canvas/PdfImageSplicer.h"
#include "platform/PrinterCanvas.h"
#include "platform/Spooler.h"

namespace platform {

// Memory that reads as zero and costs nothing until written, which it never is: cairo wants a
// picture's pixels as a surface of its size even when it embeds the picture's own data instead.
class UnreadPixels {
 public:
  explicit UnreadPixels(std::size_t bytes);
  ~UnreadPixels();
  UnreadPixels(const UnreadPixels&) = delete;
  UnreadPixels& operator=(const UnreadPixels&) = delete;
  unsigned char* Data() const { return data_; }

 private:
  unsigned char* data_ = nullptr;
  std::size_t bytes_ = 0;
};

// A picture whose data the splicer embeds. It lives until its page has been written: finished
// earlier, it would make cairo copy its (unread) pixels.
struct SplicedPicture {
  SplicedPicture(std::unique_ptr<UnreadPixels> memory, cairo_surface_t* surface)
      : pixels(std::move(memory)), surface(surface) {}
  ~SplicedPicture();
  SplicedPicture(const SplicedPicture&) = delete;
  SplicedPicture& operator=(const SplicedPicture&) = delete;
  std::unique_ptr<UnreadPixels> pixels;
  cairo_surface_t* surface;
};

struct CanvasPrinter::Job {
  ~Job();
  // Waits for the checks of the embedded pictures; the first damage found, or empty.
  std::string TakeChecks(std::size_t keepRunning = 0);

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
  // Embedded data is checked beside the drawing (decoding a photograph costs a tenth of a
  // second); a damaged picture cancels the document before it is complete.
  std::deque<std::future<std::string>> checks;
  std::string damage;
};

}  // namespace platform
