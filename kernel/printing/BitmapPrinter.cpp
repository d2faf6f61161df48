// Printing one graphic file: loading it (every page of a TIFF, each copy collated), laying out
// and drawing each page with its text note and watermark, as one print document.
#include <algorithm>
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
#include "printing/DocumentLimits.h"
#include "printing/Extensions.h"
#include "printing/JobCopy.h"
#include "printing/PageLayout.h"
#include "printing/TextNote.h"

namespace {

constexpr const char* kBitmapDocumentTitle = "Spoolwatcher Bitmap-Printout";

JobOutcome Failed(const std::u16string& documentName, const std::string& why) {
  return JobOutcome::PrintingFailed(documentName, platform::Utf8ToUtf16(why));
}

platform::Rect ToRect(const LayoutRect& r) {
  return {r.left, r.top, r.right, r.bottom};
}

// The picture as the canvas can take it: one with a side beyond the canvas's limit goes at the
// device resolution, one pixel a dot of the area it fills (never more than it has, nor beyond the
// limit), which is all the paper can show of it.
platform::Result<const platform::Bitmap*> DrawablePicture(const platform::Bitmap& bitmap,
                                                          const LayoutRect& target,
                                                          platform::Bitmap& reduced) {
  if (bitmap.Width() <= platform::kMaxDrawnSide && bitmap.Height() <= platform::kMaxDrawnSide)
    return &bitmap;
  const auto side = [](int64_t dots, int pixels) {
    return static_cast<int>(
        std::clamp<int64_t>(dots, 1, std::min<int64_t>(pixels, platform::kMaxDrawnSide)));
  };
  platform::Result<platform::Bitmap> made =
      platform::Reduced(bitmap, side(int64_t{target.right} - target.left, bitmap.Width()),
                        side(int64_t{target.bottom} - target.top, bitmap.Height()));
  if (!made) return made.error();
  reduced = std::move(made).value();
  return &reduced;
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

JobOutcome C_Kernel::PrintBitmapPage(const platform::Bitmap& bitmap, int32_t resolutionX,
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
  if (!layout.Printable()) return Failed(documentName, UnprintablePage(in, layout));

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
    if (const platform::Result<void> begun = printer.BeginDoc(); !begun)
      return Failed(documentName, begun.error().text);
  }
  platform::Canvas& canvas = printer.Canvas();
  // A drawing that fails cancels the document: the next NewPage or EndDoc says why.
  platform::Bitmap reduced;
  const platform::Result<const platform::Bitmap*> picture =
      DrawablePicture(bitmap, layout.target, reduced);
  if (!picture) return Failed(documentName, picture.error().text);
  canvas.StretchDraw(ToRect(layout.target), **picture);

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
      const platform::Result<const platform::Bitmap*> drawn =
          DrawablePicture(*state_->WatermarkBitmap, dest, reducedWatermark);
      if (!drawn) {
        canvas.CopyMode = platform::CanvasCopyMode::SrcCopy;
        return Failed(documentName, drawn.error().text);
      }
      canvas.CopyRect(ToRect(dest), **drawn,
                      platform::Rect{0, 0, (*drawn)->Width(), (*drawn)->Height()});
    }
    canvas.CopyMode = platform::CanvasCopyMode::SrcCopy;
  }
  return JobOutcome::Done();
}

JobOutcome C_Kernel::EndBitmapDocument(const std::u16string& documentName) {
  if (const platform::Result<void> ended = state_->Printer->EndDoc(); !ended)
    return Failed(documentName, ended.error().text);
  state_->JobIds.push_back(state_->Printer->LastJobId());
  const platform::JobIdentity& identity = state_->Printer->LastJobIdentity();
  state_->JobIdentities.push_back({identity.uuid, identity.createdAt});
  return JobOutcome::Done();
}

JobOutcome C_Kernel::PrintBitmapFile(const platform::Path& filePath, int32_t copies,
                                     const std::u16string& documentName) {
  return PrintBitmapFile(filePath, copies, documentName, nullptr);
}

JobOutcome C_Kernel::PrintBitmapFile(const platform::Path& filePath, int32_t copies,
                                     const std::u16string& documentName,
                                     ConversionProgress* growing) {
  // A page of a growing TIFF is read only once the converter has written it whole; the window
  // is served while the page is rendered, and a stop ends the conversion at once.
  const auto awaitPage = [this, growing](int32_t page) {
    return !growing || growing->AwaitPage(page, [this] {
      PumpMessages();
      return !StopSeen();
    });
  };
  // A stop while a page was awaited ends the job without a failure: job processing keeps the file.
  const auto conversionEnded = [this, &documentName] {
    return StopRequested() ? JobOutcome::Done()
                           : Failed(documentName, "the PDF conversion ended before its last page");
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
  // The job's copy is read through its own descriptor, not by its name, here and in the helper.
  const platform::Result<std::string> reading = ReadingPathOf(*state_, filePath);
  const platform::Result<HelperSource> source = HelperSourceOf(*state_, filePath);
  if (!reading) return Failed(documentName, reading.error().text);
  if (!source) return Failed(documentName, source.error().text);
  const std::string readFrom = *reading == path ? std::string() : *reading;
  platform::ScopeExit resetParams([reader = state_->ImageReader.get()] {
    reader->Params.NeededSide = 0;  // the watermark is read whole
    reader->Params.OwnConversion = false;
    reader->Params.ReadFrom.clear();
  });
  state_->ImageReader->Params.NeededSide = neededSide;
  // Only the TIFF the HQ engine is writing for this job is our own.
  state_->ImageReader->Params.OwnConversion = growing != nullptr;
  state_->ImageReader->Params.ReadFrom = readFrom;

  platform::ScopeExit detach([this] {
    state_->DocumentOpen = false;
    state_->ImageReader->AttachedBitmap(nullptr);
  });
  // Nothing of a failed file reaches the printer, and no document stays open to block the next
  // job; the failure goes on to job processing, which fails the job and keeps the file. Released
  // once the file is done.
  platform::ScopeExit abort([this] { state_->Printer->Abort(); });
  const auto failed = [&documentName](const platform::Error& error) {
    return Failed(documentName, error.text);
  };
  // Loads page ImageIndex of the TIFF into the job's picture; the file's page count.
  const auto loadTiffPage = [this, &path, &jobBitmap] {
    state_->ImageReader->AttachedBitmap(&jobBitmap);
    return state_->ImageReader->LoadFromFileTIFF(path);
  };

  // A picture from outside is decoded first in the helper under the document limits: one too
  // large or too slow to decode fails there, never in this process.
  if (!growing) {
    const HelperRun check = CheckPictureInHelper(
        path, neededSide, documentName, DocumentLimits::Of(*this),
        [this] {
          PumpMessages();
          return StopSeen();
        },
        *source);
    if (check.stopped) return JobOutcome::Done();
    if (JobOutcome failed = check.failure.Outcome(); failed.Failed()) return failed;
  }

  platform::Result<void> loaded;
  if (HasExtension(".BMP", path)) {
    loaded = jobBitmap.LoadFromFile(path, platform::kDefaultMaxPixels, neededSide, readFrom);
  } else if (HasExtension(".TIF,.TIFF,.G3N,.G3F", path)) {
    state_->ImageReader->Params.ImageIndex = 0;
    tiffJob = true;
    if (!awaitPage(1)) return conversionEnded();
    const platform::Result<int> pages = loadTiffPage();
    if (!pages) return failed(pages.error());
    filePages = *pages;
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
    loaded = state_->ImageReader->LoadFromFileJpeg(path);
  } else if (HasExtension(".GIF", path)) {
    state_->ImageReader->AttachedBitmap(&jobBitmap);
    loaded = state_->ImageReader->LoadFromFileGIF(path);
  }
  if (!loaded) return failed(loaded.error());

  while (state_->Printer->Printing()) PumpMessages();

  for (;;) {
    if (StopSeen()) {
      if (state_->DocumentOpen) {
        if (JobOutcome ended = EndBitmapDocument(documentName); ended.Failed()) return ended;
      }
      abort.Release();
      return JobOutcome::Done();
    }
    if (jobBitmap.Width() > 0 && jobBitmap.Height() > 0) {
      if (JobOutcome drawn = PrintBitmapPage(jobBitmap, resolutionX, resolutionY, documentName);
          drawn.Failed())
        return drawn;
    }
    if (tiffJob && filePages > 1) {
      if (state_->JobPage < filePages) {
        // The page drawn goes to the spooler, and its picture, before the next one is
        // awaited and read.
        if (state_->DocumentOpen) {
          if (const platform::Result<void> page = state_->Printer->NewPage(); !page)
            return failed(page.error());
        }
        jobBitmap = platform::Bitmap();
        if (!awaitPage(state_->JobPage + 1)) return conversionEnded();
        state_->ImageReader->Params.ImageIndex = state_->JobPage;
        if (const platform::Result<int> next = loadTiffPage(); !next) return failed(next.error());
        ++state_->JobPage;
        continue;
      }
      if (copiesLeft > 1) {
        state_->ImageReader->Params.ImageIndex = 0;
        const platform::Result<int> pages = loadTiffPage();
        if (!pages) return failed(pages.error());
        state_->JobPageCount = *pages;
        state_->JobPage = 1;
      }
    }
    // A count below 1 prints once, instead of never reaching 0.
    if (--copiesLeft <= 0) {
      if (state_->DocumentOpen) {
        if (JobOutcome ended = EndBitmapDocument(documentName); ended.Failed()) return ended;
      }
      break;
    }
    if (state_->DocumentOpen) {
      if (const platform::Result<void> page = state_->Printer->NewPage(); !page)
        return failed(page.error());
    }
  }
  abort.Release();
  return JobOutcome::Done();
}

void C_Kernel::LoadWatermark() {
  if (!state_->WatermarkBitmap) return;
  const std::string base = state_->AppFolder().Native();
  // A damaged file keeps the watermark that was loaded before and does not stop scanning.
  platform::Bitmap loaded;
  std::string name;
  platform::Result<void> read;
  if (platform::FileExists(base + "Watermark.bmp")) {
    name = "Watermark.bmp";
    read = loaded.LoadFromFile(base + name);
  } else if (platform::FileExists(base + "Watermark.gif")) {
    name = "Watermark.gif";
    state_->ImageReader->AttachedBitmap(&loaded);
    read = state_->ImageReader->LoadFromFileGIF(base + name);
  } else if (platform::FileExists(base + "Watermark.jpg")) {
    name = "Watermark.jpg";
    state_->ImageReader->AttachedBitmap(&loaded);
    read = state_->ImageReader->LoadFromFileJpeg(base + name);
  }
  state_->ImageReader->AttachedBitmap(state_->WatermarkBitmap);
  if (!read) {
    Report(u"ERROR The watermark " + platform::Utf8ToUtf16(base + name) + u" cannot be loaded: " +
           platform::Utf8ToUtf16(read.error().text));
    return;
  }
  if (name.empty()) return;
  *state_->WatermarkBitmap = std::move(loaded);
  Report(u"Watermark / Background bitmap graphics loaded");
}
