// Printing one graphic file: loading it (every page of a TIFF, each copy collated), laying out
// and drawing each page with its text note and watermark, as one print document.
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "kernel/Kernel.h"
#include "platform/Bitmap.h"
#include "platform/Files.h"
#include "platform/ImageReader.h"
#include "platform/PrinterCanvas.h"
#include "platform/ScopeExit.h"
#include "platform/Text.h"
#include "printing/ConversionProgress.h"
#include "printing/Extensions.h"
#include "printing/PageLayout.h"
#include "printing/TextNote.h"

namespace {

constexpr const char* kBitmapDocumentTitle = "Spoolwatcher Bitmap-Printout";

platform::Rect ToRect(const LayoutRect& r) {
  return {r.left, r.top, r.right, r.bottom};
}

// The picture as the canvas can take it: one with a side beyond the canvas's limit goes at the
// device resolution, one pixel a dot of the area it fills (never more than it has, nor beyond the
// limit), which is all the paper can show of it.
const platform::Bitmap& DrawablePicture(const platform::Bitmap& bitmap, const LayoutRect& target,
                                        platform::Bitmap& reduced) {
  if (bitmap.Width() <= platform::kMaxDrawnSide && bitmap.Height() <= platform::kMaxDrawnSide)
    return bitmap;
  const auto side = [](int64_t dots, int pixels) {
    return static_cast<int>(
        std::clamp<int64_t>(dots, 1, std::min<int64_t>(pixels, platform::kMaxDrawnSide)));
  };
  reduced = platform::Reduced(bitmap, side(int64_t{target.right} - target.left, bitmap.Width()),
                              side(int64_t{target.bottom} - target.top, bitmap.Height()));
  return reduced;
}

std::string UnprintablePage(const PageLayoutInput& in, const PageLayout& layout) {
  const auto n = [](int64_t v) { return std::to_string(v); };
  return "the page comes out as " + n(layout.pageWidth) + " x " + n(layout.pageHeight) +
         " dots and the picture of " + n(in.bitmapWidth) + " x " + n(in.bitmapHeight) +
         " pixels as " + n(layout.target.right - int64_t{layout.target.left}) + " x " +
         n(layout.target.bottom - int64_t{layout.target.top}) + " dots (printer " +
         n(in.printerDpiX) + " x " + n(in.printerDpiY) + " dpi, page " + n(in.pageWidthMm) + " x " +
         n(in.pageHeightMm) + " mm, border " + n(in.border) +
         " dots): check the channel's printer and page layout";
}

}  // namespace

void C_Kernel::PrintBitmapPage(const platform::Bitmap& bitmap, int32_t resolutionX,
                               int32_t resolutionY, const std::u16string& documentName) {
  const PrintChannel& ch = CurrentChannel;
  PageLayoutInput in;
  // A picture decoded at the page's size is laid out at its size in the file.
  in.bitmapWidth = bitmap.SourceWidth();
  in.bitmapHeight = bitmap.SourceHeight();
  in.resolutionX = resolutionX;
  in.resolutionY = resolutionY;
  in.printerDpiX = ch.PrinterDpiX.Get();
  in.printerDpiY = ch.PrinterDpiY.Get();
  in.pageWidthMm = ch.PageWidthMm.Get();
  in.pageHeightMm = ch.PageHeightMm.Get();
  in.border = ch.BorderDots.Get();
  in.fitToPage = ch.FitToPage != 0;
  in.forceLandscape = ch.ForceLandscape != 0;
  in.forcePortrait = ch.ForcePortrait != 0;
  in.neverScale = ch.NeverScale != 0;
  const PageLayout layout = LayOutPage(in);
  // A page that would stay blank is a failed job, never a printed one.
  if (!layout.Printable()) throw std::runtime_error(UnprintablePage(in, layout));

  platform::CanvasPrinter& printer = *Printer;
  if (!DocumentOpen) {
    printer.Orientation = layout.landscape ? platform::PrinterOrientation::poLandscape
                                           : platform::PrinterOrientation::poPortrait;
  }
  if (DebugMode) Report(ScaleFactorLine(layout.scale, layout.landscape).c_str());

  if (!DocumentOpen) {
    DocumentOpen = true;
    printer.Title = kBitmapDocumentTitle;
    // In landscape the page's width runs along the printer's vertical dots.
    if (layout.landscape) {
      printer.SetPageSize(layout.pageWidth, layout.pageHeight, in.printerDpiY, in.printerDpiX);
    } else {
      printer.SetPageSize(layout.pageWidth, layout.pageHeight, in.printerDpiX, in.printerDpiY);
    }
    printer.BeginDoc();
  }
  platform::Canvas& canvas = printer.Canvas();
  platform::Bitmap reduced;
  canvas.StretchDraw(ToRect(layout.target), DrawablePicture(bitmap, layout.target, reduced));

  const std::u16string note = ch.TextNote.Get();
  if (note.size() >= 2) {
    const std::string text =
        platform::Utf16ToUtf8(ExpandTextNote(note, JobPage, JobPageCount, documentName));
    canvas.Font.Name = "Arial";
    canvas.Font.Size = 10;
    const int32_t width = canvas.TextWidth(text);
    const int32_t height = canvas.TextHeight(text);
    const NotePlace place = TextNotePlace(ch.TextNotePosition, layout.pageWidth, layout.pageHeight,
                                          layout.border, width, height);
    canvas.TextOut(place.x, place.y, text);
  }

  if (ch.WatermarkEnabled) {
    canvas.CopyMode = platform::CanvasCopyMode::SrcAnd;
    const int32_t w = WatermarkBitmap ? WatermarkBitmap->Width() : 0;
    const int32_t h = WatermarkBitmap ? WatermarkBitmap->Height() : 0;
    const LayoutRect dest = WatermarkRect(layout.pageWidth, layout.pageHeight, layout.border, w, h,
                                          ch.WatermarkStretchH != 0, ch.WatermarkStretchV != 0);
    if (WatermarkBitmap) {
      // The whole watermark goes into its place, reduced like a picture when a side is too long.
      platform::Bitmap reducedWatermark;
      const platform::Bitmap& drawn = DrawablePicture(*WatermarkBitmap, dest, reducedWatermark);
      canvas.CopyRect(ToRect(dest), drawn, platform::Rect{0, 0, drawn.Width(), drawn.Height()});
    }
    canvas.CopyMode = platform::CanvasCopyMode::SrcCopy;
  }
}

void C_Kernel::EndBitmapDocument() {
  Printer->EndDoc();
  JobIds.push_back(Printer->LastJobId());
}

bool C_Kernel::PrintBitmapFile(const std::string& filePath, int32_t copies,
                               const std::u16string& documentName) {
  return PrintBitmapFile(filePath, copies, documentName, nullptr);
}

bool C_Kernel::PrintBitmapFile(const std::string& filePath, int32_t copies,
                               const std::u16string& documentName, ConversionProgress* growing) {
  if (JobFailed) return false;
  // A page of a growing TIFF is read only once the converter has written it whole; the window
  // is served while the page is rendered.
  const auto awaitPage = [this, growing](int32_t page) {
    if (growing && !growing->AwaitPage(page, [this] { PumpMessages(); })) throw ConversionFailed();
  };
  // The print paths keep their files in objects that close them; no handle is ever left here.
  JobFileHandle = 0;
  DocumentOpen = false;
  platform::Bitmap jobBitmap;
  int32_t copiesLeft = copies;
  int32_t resolutionX = 0;
  int32_t resolutionY = 0;
  bool tiffJob = false;
  int32_t filePages = 0;
  const std::string path = platform::CodePageToUtf8(filePath);
  // Pictures are decoded at the most dots the page has along a side, never larger.
  const PrintChannel& ch = CurrentChannel;
  const int neededSide = std::max({DotsOf(ch.PrinterDpiX.Get(), ch.PageWidthMm.Get()),
                                   DotsOf(ch.PrinterDpiY.Get(), ch.PageHeightMm.Get()), 0});
  platform::ScopeExit resetParams([reader = ImageReader.get()] {
    reader->Params.NeededSide = 0;  // the watermark is read whole
    reader->Params.OwnConversion = false;
  });
  ImageReader->Params.NeededSide = neededSide;
  // Only the TIFF the HQ engine is writing for this job is our own.
  ImageReader->Params.OwnConversion = growing != nullptr;

  try {
    if (HasExtension(".BMP", filePath)) {
      jobBitmap.LoadFromFile(path, platform::kDefaultMaxPixels, neededSide);
    } else if (HasExtension(".TIF,.TIFF,.G3N,.G3F", filePath)) {
      ImageReader->AttachedBitmap(&jobBitmap);
      ImageReader->Params.ImageIndex = 0;
      tiffJob = true;
      awaitPage(1);
      filePages = ImageReader->LoadFromFileTIFF(path);
      // The file holds only the pages written so far; the converter knows how many come.
      if (growing) filePages = growing->PageCount();
      if (filePages > JobPageCount) {
        JobPageCount = filePages;
        JobPage = 1;
      }
      resolutionX = ImageReader->Params.DpiX;
      resolutionY = ImageReader->Params.DpiY;
    } else if (HasExtension(".JPG,.JPEG", filePath)) {
      ImageReader->AttachedBitmap(&jobBitmap);
      ImageReader->LoadFromFileJpeg(path);
    } else if (HasExtension(".GIF", filePath)) {
      ImageReader->AttachedBitmap(&jobBitmap);
      ImageReader->LoadFromFileGIF(path);
    }

    while (Printer->Printing()) PumpMessages();

    for (;;) {
      if (StopRequested()) {
        if (DocumentOpen) EndBitmapDocument();
        DocumentOpen = false;
        return true;
      }
      if (jobBitmap.Width() > 0 && jobBitmap.Height() > 0) {
        PrintBitmapPage(jobBitmap, resolutionX, resolutionY, documentName);
      }
      if (tiffJob && filePages > 1) {
        if (JobPage < filePages) {
          // The page drawn goes to the spooler, and its picture, before the next one is
          // awaited and read.
          if (DocumentOpen) Printer->NewPage();
          jobBitmap = platform::Bitmap();
          awaitPage(JobPage + 1);
          ImageReader->AttachedBitmap(&jobBitmap);
          ImageReader->Params.ImageIndex = JobPage;
          ImageReader->LoadFromFileTIFF(path);
          ++JobPage;
          continue;
        }
        if (copiesLeft > 1) {
          ImageReader->AttachedBitmap(&jobBitmap);
          ImageReader->Params.ImageIndex = 0;
          JobPageCount = ImageReader->LoadFromFileTIFF(path);
          JobPage = 1;
        }
      }
      // A count below 1 prints once, instead of never reaching 0.
      if (--copiesLeft <= 0) {
        if (DocumentOpen) EndBitmapDocument();
        break;
      }
      if (DocumentOpen) Printer->NewPage();
    }
  } catch (...) {
    // Nothing of a failed file reaches the printer, and no document stays open to block the
    // next job; the error goes on to job processing, which fails the job and keeps the file.
    Printer->Abort();
    DocumentOpen = false;
    ImageReader->AttachedBitmap(nullptr);
    throw;
  }
  DocumentOpen = false;
  ImageReader->AttachedBitmap(nullptr);
  return true;
}

void C_Kernel::LoadWatermark() {
  if (!WatermarkBitmap) return;
  const std::string base = platform::CodePageToUtf8(AppDirectory);
  // A damaged file keeps the watermark that was loaded before and does not stop scanning.
  platform::Bitmap loaded;
  std::string name;
  try {
    if (platform::FileExists(base + "Watermark.bmp")) {
      name = "Watermark.bmp";
      loaded.LoadFromFile(base + name);
    } else if (platform::FileExists(base + "Watermark.gif")) {
      name = "Watermark.gif";
      ImageReader->AttachedBitmap(&loaded);
      ImageReader->LoadFromFileGIF(base + name);
    } else if (platform::FileExists(base + "Watermark.jpg")) {
      name = "Watermark.jpg";
      ImageReader->AttachedBitmap(&loaded);
      ImageReader->LoadFromFileJpeg(base + name);
    }
  } catch (const std::exception& e) {
    ImageReader->AttachedBitmap(WatermarkBitmap);
    Report(u"ERROR The watermark " + platform::Utf8ToUtf16(base + name) + u" cannot be loaded: " +
           platform::Utf8ToUtf16(e.what()));
    return;
  }
  ImageReader->AttachedBitmap(WatermarkBitmap);
  if (name.empty()) return;
  *WatermarkBitmap = std::move(loaded);
  Report(u"Watermark / Background bitmap graphics loaded");
}
