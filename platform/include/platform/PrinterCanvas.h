#pragma once
// The printer object of the bitmap path and its canvas: pages are drawn in printer dots and
// become one PDF document that is streamed, while it is produced, into one spooler job.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Result.h"
#include "platform/Spooler.h"

namespace platform {

class Spooler;
class Document;
class Printer;

enum class PrinterOrientation { poPortrait, poLandscape };

// How drawn pictures combine with the page: SRCCOPY covers it, SRCAND darkens it (multiply, so
// white leaves the page unchanged).
enum class CanvasCopyMode { SrcCopy, SrcAnd };

struct Rect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
};

class CanvasPrinter;

// Drawing returns nothing: a drawing that fails (the PDF writer, the spooler, or a picture whose
// pixels cannot be decoded) cancels the document, and the next NewPage or EndDoc returns why.
class Canvas {
 public:
  struct FontSpec {
    std::string Name = "Arial";
    int Size = 10;  // points
  };
  FontSpec Font;
  CanvasCopyMode CopyMode = CanvasCopyMode::SrcCopy;

  // Stretches the whole picture into the rectangle.
  void StretchDraw(const Rect& dest, const Bitmap& bitmap);
  // Writes one line of UTF-8 text, its cell's top left corner at (x, y), black on white.
  void TextOut(int x, int y, const std::string& text);
  // The text's size in dots with the current font.
  int TextWidth(const std::string& text);
  int TextHeight(const std::string& text);
  // Stretches part of a picture into the rectangle.
  void CopyRect(const Rect& dest, const Bitmap& source, const Rect& sourceRect);

 private:
  friend class CanvasPrinter;
  explicit Canvas(CanvasPrinter& printer) : printer_(printer) {}
  CanvasPrinter& printer_;
};

class CanvasPrinter {
 public:
  // The spooler is asked for each time it is needed, so its owner may replace it.
  explicit CanvasPrinter(std::function<Spooler*()> spooler);
  ~CanvasPrinter();  // aborts a document still in progress
  CanvasPrinter(const CanvasPrinter&) = delete;
  CanvasPrinter& operator=(const CanvasPrinter&) = delete;

  // The spooler's printers, exactly as it names them; empty when it cannot be asked.
  const std::vector<std::string>& Printers();
  // Index into Printers(): the printer the next document goes to; -1 for none.
  int PrinterIndex() const { return index_; }
  void SetPrinterIndex(int index);

  std::string Title;
  PrinterOrientation Orientation = PrinterOrientation::poPortrait;

  // The page of the next document: its size in dots and the dots per inch along its width and
  // height. Every page of a document has the size that was set when it began.
  void SetPageSize(int widthDots, int heightDots, int dpiX, int dpiY);

  // True from BeginDoc until EndDoc or Abort.
  bool Printing() const;
  // Each fails when the spooler or the PDF writer fails, or a drawing since the last of them
  // failed; the error's text says what went wrong, in a form that follows
  // "ERROR Printing <file> failed: ". The document is then cancelled and Printing() is false.
  Result<void> BeginDoc();
  Result<void> NewPage();
  Result<void> EndDoc();
  // Cancels the document: no job stays behind, and a drawing's failure not yet returned is
  // forgotten. Nothing else happens without a document.
  void Abort();
  // The spooler's number of the last document's job (0 before the first).
  int LastJobId() const { return lastJobId_; }
  // What tells that job apart from a later one of the same number; known once it ended.
  const JobIdentity& LastJobIdentity() const { return lastJobIdentity_; }

  class Canvas& Canvas() {
    return canvas_;
  }

  // The document in progress (defined by the implementation).
  struct Job;

 private:
  friend class platform::Canvas;
  // The chosen printer, opened for a document; fails as BeginDoc does when none can begin (one
  // is in progress, no printer or page is set, the spooler or the printer is not there).
  Result<std::unique_ptr<Printer>> OpenForDocument();
  // Cancels the document; the error to return.
  Error Fail(const std::string& what);
  // Cancels the document and keeps the error for the next NewPage or EndDoc.
  void FailDrawing(Error error);
  // True while drawing can go on; otherwise the failure is kept as FailDrawing keeps it.
  bool CheckDrawing();
  // The part of CheckDrawing every system shares: no failure so far and a document open.
  bool DocumentToDrawOn();
  // The failure a drawing kept, handed out once.
  Result<void> DrawingFailure();

  std::function<Spooler*()> spooler_;
  std::vector<std::string> printers_;
  int index_ = -1;
  std::string printerName_;
  int widthDots_ = 0;
  int heightDots_ = 0;
  int dpiX_ = 0;
  int dpiY_ = 0;
  int lastJobId_ = 0;
  JobIdentity lastJobIdentity_;
  std::unique_ptr<Job> job_;
  std::optional<Error> drawingFailure_;
  class Canvas canvas_ {
    *this
  };
};

}  // namespace platform
