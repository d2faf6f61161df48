// Printing one graphic file: loading it (every page of a TIFF, each copy collated), laying out
// and drawing each page with its text note and watermark, as one print document.
#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>

#include "KernelState.h"
#include "kernel/JobOutcome.h"
#include "kernel/Kernel.h"
#include "platform/Bitmap.h"
#include "platform/Files.h"
#include "platform/ImageReader.h"
#include "platform/Path.h"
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
  const PrintChannel& ch = state_->CurrentChannel;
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

  platform::CanvasPrinter& printer = *state_->Printer;
  if (!state_->DocumentOpen) {
    printer.Orientation = layout.landscape ? platform::PrinterOrientation::poLandscape
                                           : platform::PrinterOrientation::poPortrait;
  }
  if (state_->DebugMode) Report(ScaleFactorLine(layout.scale, layout.landscape).c_str());

  if (!state_->DocumentOpen) {
    state_->DocumentOpen = true;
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
    const std::string text = platform::Utf16ToUtf8(
        ExpandTextNote(note, state_->JobPage, state_->JobPageCount, documentName));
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
    const int32_t w = state_->WatermarkBitmap ? state_->WatermarkBitmap->Width() : 0;
    const int32_t h = state_->WatermarkBitmap ? state_->WatermarkBitmap->Height() : 0;
    const LayoutRect dest = WatermarkRect(layout.pageWidth, layout.pageHeight, layout.border, w, h,
                                          ch.WatermarkStretchH != 0, ch.WatermarkStretchV != 0);
    if (state_->WatermarkBitmap) {
      // The whole watermark goes into its place, reduced like a picture when a side is too long.
      platform::Bitmap reducedWatermark;
      const platform::Bitmap& drawn =
          DrawablePicture(*state_->WatermarkBitmap, dest, reducedWatermark);
      canvas.CopyRect(ToRect(dest), drawn, platform::Rect{0, 0, drawn.Width(), drawn.Height()});
    }
    canvas.CopyMode = platform::CanvasCopyMode::SrcCopy;
  }
}

void C_Kernel::EndBitmapDocument() {
  state_->Printer->EndDoc();
  state_->JobIds.push_back(state_->Printer->LastJobId());
  const platform::JobIdentity& identity = state_->Printer->LastJobIdentity();
  state_->JobIdentities.push_back({identity.uuid, identity.createdAt});
}

JobOutcome C_Kernel::PrintBitmapFile(const platform::Path& filePath, int32_t copies,
                                     const std::u16string& documentName) {
  return PrintBitmapFile(filePath, copies, documentName, nullptr);
}

JobOutcome C_Kernel::PrintBitmapFile(const platform::Path& filePath, int32_t copies,
                                     const std::u16string& documentName,
                                     ConversionProgress* growing) {
  // A page of a growing TIFF is read only once the converter has written it whole; the window
  // is served while the page is rendered.
  const auto awaitPage = [this, growing](int32_t page) {
    if (growing && !growing->AwaitPage(page, [this] { PumpMessages(); })) throw ConversionFailed();
  };
  // The print paths keep their files in objects that close them; no handle is ever left here.
  state_->JobFileHandle = 0;
  state_->DocumentOpen = false;
  platform::Bitmap jobBitmap;
  int32_t copiesLeft = copies;
  int32_t resolutionX = 0;
  int32_t resolutionY = 0;
  bool tiffJob = false;
  int32_t filePages = 0;
  const std::string& path = filePath.Native();
  // Pictures are decoded at the most dots the page has along a side, never larger.
  const PrintChannel& ch = state_->CurrentChannel;
  const int neededSide = std::max({DotsOf(ch.PrinterDpiX.Get(), ch.PageWidthMm.Get()),
                                   DotsOf(ch.PrinterDpiY.Get(), ch.PageHeightMm.Get()), 0});
  platform::ScopeExit resetParams([reader = state_->ImageReader.get()] {
    reader->Params.NeededSide = 0;  // the watermark is read whole
    reader->Params.OwnConversion = false;
  });
  state_->ImageReader->Params.NeededSide = neededSide;
  // Only the TIFF the HQ engine is writing for this job is our own.
  state_->ImageReader->Params.OwnConversion = growing != nullptr;

  try {
    if (HasExtension(".BMP", path)) {
      jobBitmap.LoadFromFile(path, platform::kDefaultMaxPixels, neededSide);
    } else if (HasExtension(".TIF,.TIFF,.G3N,.G3F", path)) {
      state_->ImageReader->AttachedBitmap(&jobBitmap);
      state_->ImageReader->Params.ImageIndex = 0;
      tiffJob = true;
      awaitPage(1);
      filePages = state_->ImageReader->LoadFromFileTIFF(path);
      // The file holds only the pages written so far; the converter knows how many come.
      if (growing) filePages = growing->PageCount();
      if (filePages > state_->JobPageCount) {
        state_->JobPageCount = filePages;
        state_->JobPage = 1;
      }
      resolutionX = state_->ImageReader->Params.DpiX;
      resolutionY = state_->ImageReader->Params.DpiY;
    } else if (HasExtension(".JPG,.JPEG", path)) {
      state_->ImageReader->AttachedBitmap(&jobBitmap);
      state_->ImageReader->LoadFromFileJpeg(path);
    } else if (HasExtension(".GIF", path)) {
      state_->ImageReader->AttachedBitmap(&jobBitmap);
      state_->ImageReader->LoadFromFileGIF(path);
    }

    while (state_->Printer->Printing()) PumpMessages();

    for (;;) {
      if (StopRequested()) {
        if (state_->DocumentOpen) EndBitmapDocument();
        state_->DocumentOpen = false;
        return JobOutcome::Done();
      }
      if (jobBitmap.Width() > 0 && jobBitmap.Height() > 0) {
        PrintBitmapPage(jobBitmap, resolutionX, resolutionY, documentName);
      }
      if (tiffJob && filePages > 1) {
        if (state_->JobPage < filePages) {
          // The page drawn goes to the spooler, and its picture, before the next one is
          // awaited and read.
          if (state_->DocumentOpen) state_->Printer->NewPage();
          jobBitmap = platform::Bitmap();
          awaitPage(state_->JobPage + 1);
          state_->ImageReader->AttachedBitmap(&jobBitmap);
          state_->ImageReader->Params.ImageIndex = state_->JobPage;
          state_->ImageReader->LoadFromFileTIFF(path);
          ++state_->JobPage;
          continue;
        }
        if (copiesLeft > 1) {
          state_->ImageReader->AttachedBitmap(&jobBitmap);
          state_->ImageReader->Params.ImageIndex = 0;
          state_->JobPageCount = state_->ImageReader->LoadFromFileTIFF(path);
          state_->JobPage = 1;
        }
      }
      // A count below 1 prints once, instead of never reaching 0.
      if (--copiesLeft <= 0) {
        if (state_->DocumentOpen) EndBitmapDocument();
        break;
      }
      if (state_->DocumentOpen) state_->Printer->NewPage();
    }
  } catch (...) {
    // Nothing of a failed file reaches the printer, and no document stays open to block the
    // next job; the error goes on to job processing, which fails the job and keeps the file.
    state_->Printer->Abort();
    state_->DocumentOpen = false;
    state_->ImageReader->AttachedBitmap(nullptr);
    throw;
  }
  state_->DocumentOpen = false;
  state_->ImageReader->AttachedBitmap(nullptr);
  return JobOutcome::Done();
}

void C_Kernel::LoadWatermark() {
  if (!state_->WatermarkBitmap) return;
  const std::string base = state_->AppFolder().Native();
  // A damaged file keeps the watermark that was loaded before and does not stop scanning.
  platform::Bitmap loaded;
  std::string name;
  try {
    if (platform::FileExists(base + "Watermark.bmp")) {
      name = "Watermark.bmp";
      loaded.LoadFromFile(base + name);
    } else if (platform::FileExists(base + "Watermark.gif")) {
      name = "Watermark.gif";
      state_->ImageReader->AttachedBitmap(&loaded);
      state_->ImageReader->LoadFromFileGIF(base + name);
    } else if (platform::FileExists(base + "Watermark.jpg")) {
      name = "Watermark.jpg";
      state_->ImageReader->AttachedBitmap(&loaded);
      state_->ImageReader->LoadFromFileJpeg(base + name);
    }
  } catch (const std::exception& e) {
    state_->ImageReader->AttachedBitmap(state_->WatermarkBitmap);
    Report(u"ERROR The watermark " + platform::Utf8ToUtf16(base + name) + u" cannot be loaded: " +
           platform::Utf8ToUtf16(e.what()));
    return;
  }
  state_->ImageReader->AttachedBitmap(state_->WatermarkBitmap);
  if (name.empty()) return;
  *state_->WatermarkBitmap = std::move(loaded);
  Report(u"Watermark / Background bitmap graphics loaded");
}
