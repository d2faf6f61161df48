#include <string>
#include <vector>

#include "kernel/Kernel.h"
#include "platform/Files.h"
#include "platform/ScopeExit.h"
#include "platform/Text.h"
#include "printing/AfterPrint.h"
#include "printing/ConversionProgress.h"
#include "printing/QuickPDFDLL0815.h"

namespace {

// The resolution of the SQ engine's page images: the one the HQ engine renders at. The bitmap
// printer sizes a page by the resolution stored in its file, so pages print at their true size.
constexpr int32_t kPageImageDpi = 300;
constexpr int kHqDeletePauseMs = 2000;
constexpr int kPageImageDeletePauseMs = 1000;

std::string WorkFolder(const C_Kernel& kernel) {
  return kernel.AppDirectory + "Temp";
}
std::string HqResultFile(const C_Kernel& kernel) {
  return WorkFolder(kernel) + "/pdftemp.tif";
}
std::string PageImageFile(const C_Kernel& kernel, int32_t page) {
  return WorkFolder(kernel) + "/pdftemp" + std::to_string(page) + ".tif";
}

bool Exists(const std::string& codePagePath) {
  return platform::FileExists(platform::CodePageToUtf8(codePagePath));
}

// The HQ engine: every page into one multi-page TIFF, printed by the bitmap printer as one
// document. The conversion runs beside the printing: each page goes into the document as soon as
// it is in the file, while the next pages are rendered.
void PrintThroughHqEngine(C_Kernel& kernel, const std::u16string& filePath,
                          const std::u16string& documentName) {
  const std::string workFolder = WorkFolder(kernel);
  const std::string input = platform::Utf16ToCodePage(filePath);
  const std::string intermediate = HqResultFile(kernel);
  // A double quote inside a path would end the quoted argument early and let the rest of the path
  // be read as options: such a line is never handed over.
  if (workFolder.find('"') == std::string::npos && input.find('"') == std::string::npos) {
    const std::string commandLine =
        "-d 300 -o \"" + workFolder + "\" --prefix pdftemp --multipage -f tif \"" + input + "\"";
    ConversionProgress progress;
    ConversionThread conversion(commandLine, progress);
    try {
      kernel.PrintBitmapFile(intermediate, kernel.JobCopies, documentName, &progress);
      return;
    } catch (...) {
      // A page that never came (the first one too), or a file taken away by the failed
      // conversion, is the conversion's failure; anything else (the printer's) goes on to job
      // processing.
      if (!progress.StopAndTellOwnFailure()) throw;
    }
  }
  kernel.JobMessage =
      u"ERROR PDF-file couldn't be rendered to " + platform::CodePageToUtf16(intermediate);
  kernel.JobFailed = true;
}

// The SQ engine with page images: each page rendered into a TIFF of its own and printed as a
// document of its own, all pages once per copy.
void PrintPageImages(C_Kernel& kernel, QuickPDFDLL0815& library,
                     const std::u16string& documentName) {
  kernel.JobPageCount = library.PageCount();
  const int32_t pageCount = kernel.JobPageCount;
  std::vector<bool> rendered(static_cast<std::size_t>(pageCount > 0 ? pageCount : 0) + 1, false);
  do {
    for (int32_t page = 1; page <= pageCount; ++page) {
      kernel.JobPage = page;
      const std::string image = PageImageFile(kernel, page);
      if (!rendered[static_cast<std::size_t>(page)]) {
        if (library.RenderPageToTIFF(page, kPageImageDpi, platform::CodePageToUtf16(image)) != 1) {
          kernel.JobMessage =
              u"ERROR PDF-file couldn't be rendered to " + platform::CodePageToUtf16(image);
          kernel.JobFailed = true;
          return;
        }
        rendered[static_cast<std::size_t>(page)] = true;
      }
      kernel.PrintBitmapFile(image, 1, documentName);
      // A failed page or a stop request ends the document here; job processing decides the rest.
      if (kernel.JobFailed || kernel.StopRequested()) return;
    }
    --kernel.JobCopies;
  } while (kernel.JobCopies > 0);
}

// The SQ engine printing directly: one job per copy.
void PrintDirectly(C_Kernel& kernel, QuickPDFDLL0815& library, const std::u16string& printerName,
                   const std::u16string& documentName) {
  const std::u16string title = u"Spoolwatcher " + documentName;
  const int32_t options = library.PrintOptions(kernel.CurrentChannel.PdfNoFit ? 0 : 1, 1, title);
  do {
    // The library answers with the job's number, 0 when the spooler did not take it.
    const int32_t jobId = library.PrintDocument(printerName, 1, 999, options);
    if (jobId == 0) {
      kernel.JobMessage = u"ERROR PDF-printout failed";
      kernel.JobCopies = 0;
      kernel.JobFailed = true;
    } else {
      kernel.JobIds.push_back(jobId);
    }
    --kernel.JobCopies;
  } while (kernel.JobCopies > 0);
}

}  // namespace

void C_Kernel::InitPdfModule() {
  if (UseHQengine) return;  // linked at start: nothing to prepare
  // The old instance goes before the new one is made.
  PdfLibrary.reset();
  PdfLibrary = std::make_unique<QuickPDFDLL0815>(AppDirectory + "pdfhandler.bin");
  if (!PdfLibrary->TrustRefusal().empty()) {
    Report(u"ERROR PDF module not loaded: " + platform::Utf8ToUtf16(PdfLibrary->TrustRefusal()));
  }
  if (!PdfLibrary->LoadFailed() && PdfLibrary->InstanceID() > 0) {
    Report("PDF module successfully initialized");
  } else {
    Report("ERROR PDF module couldn't be initialized");
  }
}

void C_Kernel::ShutdownPdfModule() {
  // Released whichever engine is selected now: the SQ engine may have been prepared before the
  // setting changed.
  PdfLibrary.reset();
}

bool C_Kernel::PrintPdfFile(const std::u16string& filePath, const std::u16string& printerName,
                            const std::u16string& documentName) {
  if (JobFailed) return false;
  JobFileHandle = 0;  // the PDF paths keep no file open between steps
  if (UseHQengine) {
    // The clean-up runs also when the bitmap printer throws; job processing reports the error.
    {
      platform::ScopeExit cleanUp([this] {
        if (Exists(HqResultFile(*this)))
          DeleteTemporaryFile(*this, HqResultFile(*this), kHqDeletePauseMs);
      });
      PrintThroughHqEngine(*this, filePath, documentName);
    }
    return !JobFailed;
  }

  // The engine was switched from HQ to SQ while scanning: the SQ engine is prepared now, so the
  // switch takes effect at this file instead of at the next start.
  if (!PdfLibrary) InitPdfModule();
  QuickPDFDLL0815* library = PdfLibrary.get();
  if (!library || library->LoadFailed() || library->LoadFromFile(filePath, u"") != 1) {
    JobMessage = u"ERROR PDF-file couldn't be loaded";
    JobCopies = 0;
    JobFailed = true;
    return false;
  }
  const bool viaBitmap = CurrentChannel.PdfViaBitmap != 0;
  {
    platform::ScopeExit cleanUp([this, library, viaBitmap] {
      const int32_t pages = viaBitmap ? library->PageCount() : 0;
      library->RemoveDocument(library->GetDocumentID(1));
      for (int32_t page = 1; page <= pages; ++page) {
        const std::string image = PageImageFile(*this, page);
        if (Exists(image)) DeleteTemporaryFile(*this, image, kPageImageDeletePauseMs);
      }
    });
    if (viaBitmap) {
      PrintPageImages(*this, *library, documentName);
    } else {
      PrintDirectly(*this, *library, printerName, documentName);
    }
  }
  return !JobFailed;
}
