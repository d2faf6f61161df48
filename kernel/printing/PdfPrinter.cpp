#include <algorithm>
#include <string>
#include <vector>

#include "KernelState.h"
#include "kernel/JobOutcome.h"
#include "kernel/Kernel.h"
#include "platform/Files.h"
#include "platform/Path.h"
#include "platform/ProgramFiles.h"
#include "platform/ScopeExit.h"
#include "platform/Text.h"
#include "printing/AfterPrint.h"
#include "printing/ConversionProgress.h"
#include "printing/DocumentLimits.h"
#include "printing/JobCopy.h"
#include "printing/QuickPDFDLL0815.h"

namespace {

// The resolution of the SQ engine's page images: the one the HQ engine renders at. The bitmap
// printer sizes a page by the resolution stored in its file, so pages print at their true size.
constexpr int32_t kPageImageDpi = 300;
constexpr int kHqDeletePauseMs = 2000;
constexpr int kPageImageDeletePauseMs = 1000;

platform::Path WorkFolder(const C_Kernel& kernel) {
  return StateOf(kernel).AppFolder() / "Temp";
}
platform::Path HqResultFile(const C_Kernel& kernel) {
  return WorkFolder(kernel) / "pdftemp.tif";
}
platform::Path PageImageFile(const C_Kernel& kernel, int32_t page) {
  return WorkFolder(kernel) / ("pdftemp" + std::to_string(page) + ".tif");
}

bool Exists(const platform::Path& path) {
  return platform::FileExists(path.Native());
}

// The HQ engine: every page into one multi-page TIFF, printed by the bitmap printer as one
// document. The conversion runs beside the printing, in the helper process under the document
// limits: each page goes into the document as soon as it is in the file, while the next pages are
// rendered.
JobOutcome PrintThroughHqEngine(C_Kernel& kernel, const platform::Path& filePath,
                                const std::u16string& documentName) {
  const platform::Path intermediate = HqResultFile(kernel);
  const DocumentLimits limits = DocumentLimits::Of(kernel);
  const platform::Result<HelperSource> source = HelperSourceOf(StateOf(kernel), filePath);
  if (!source) {
    return JobOutcome::PrintingFailed(documentName, platform::Utf8ToUtf16(source.error().text));
  }
  ConversionProgress progress;
  JobOutcome outcome;
  {
    ConversionThread conversion(
        {"pdf", std::to_string(kPageImageDpi), std::to_string(limits.maxPages), source->argument,
         intermediate.Native()},
        documentName, limits, progress, source->input);
    outcome =
        kernel.PrintBitmapFile(intermediate, StateOf(kernel).JobCopies, documentName, &progress);
    // A page that never came (the first one too), or a file taken away by the failed
    // conversion, is the conversion's failure; any other failure (the printer's) goes on to job
    // processing.
    if (!outcome.Failed() || !progress.StopAndTellOwnFailure()) return outcome;
  }
  if (JobOutcome failed = progress.Failure().Outcome(); failed.Failed()) return failed;
  return JobOutcome::FileFailure(u"ERROR PDF-file couldn't be rendered to " + intermediate.Utf16());
}

// The SQ engine with page images: each page rendered into a TIFF of its own and printed as a
// document of its own, all pages once per copy.
JobOutcome PrintPageImages(C_Kernel& kernel, QuickPDFDLL0815& library,
                           const platform::Path& filePath, const std::u16string& documentName) {
  StateOf(kernel).JobPageCount = library.PageCount();
  const int32_t pageCount = StateOf(kernel).JobPageCount;
  // A page tree that claims more pages than any real document has would print without end.
  if (const DocumentLimits limits = DocumentLimits::Of(kernel); pageCount > limits.maxPages) {
    return JobOutcome::OverLimit(PageLimitFailure(documentName, pageCount, limits));
  }
  const platform::Result<HelperSource> source = HelperSourceOf(StateOf(kernel), filePath);
  if (!source) {
    return JobOutcome::PrintingFailed(documentName, platform::Utf8ToUtf16(source.error().text));
  }
  std::vector<bool> rendered(static_cast<std::size_t>(pageCount > 0 ? pageCount : 0) + 1, false);
  do {
    for (int32_t page = 1; page <= pageCount; ++page) {
      StateOf(kernel).JobPage = page;
      const platform::Path image = PageImageFile(kernel, page);
      if (!rendered[static_cast<std::size_t>(page)]) {
        // The engine's own rendering, in the helper under the document limits: a page of a
        // document from outside may ask for any amount of memory and time.
        const HelperRun run = RunHelper(
            {"page", std::to_string(kPageImageDpi), std::to_string(page), source->argument,
             image.Native()},
            documentName, DocumentLimits::Of(kernel),
            [&kernel] {
              kernel.PumpMessages();
              return kernel.StopRequested();
            },
            source->input);
        if (run.stopped) return JobOutcome::Done();
        if (JobOutcome failed = run.failure.Outcome(); failed.Failed()) return failed;
        if (!run.succeeded) {
          return JobOutcome::FileFailure(u"ERROR PDF-file couldn't be rendered to " +
                                         image.Utf16());
        }
        rendered[static_cast<std::size_t>(page)] = true;
      }
      JobOutcome outcome = kernel.PrintBitmapFile(image, 1, documentName);
      // A failed page or a stop request ends the document here; job processing decides the rest.
      if (outcome.Failed() || kernel.StopRequested()) return outcome;
    }
    --StateOf(kernel).JobCopies;
  } while (StateOf(kernel).JobCopies > 0);
  return JobOutcome::Done();
}

// The SQ engine printing directly: one job per copy.
JobOutcome PrintDirectly(C_Kernel& kernel, QuickPDFDLL0815& library,
                         const std::u16string& printerName, const std::u16string& documentName) {
  const std::u16string title = u"Spoolwatcher " + documentName;
  const int32_t options =
      library.PrintOptions(StateOf(kernel).CurrentChannel.PdfNoFit ? 0 : 1, 1, title);
  KernelState& st = StateOf(kernel);
  do {
    // The library answers with the job's number, 0 when the spooler did not take it.
    const int32_t jobId = library.PrintDocument(printerName, 1, 999, options);
    if (jobId == 0) {
      st.JobCopies = -1;
      return JobOutcome::PrinterFailure(u"ERROR PDF-printout failed");
    }
    st.JobIds.push_back(jobId);
    // The library tells the number alone; the identity is asked for before the copy is held.
    st.JobIdentities.emplace_back();
    --st.JobCopies;
  } while (st.JobCopies > 0);
  return JobOutcome::Done();
}

}  // namespace

void C_Kernel::InitPdfModule() {
  if (state_->UseHQengine) return;  // linked at start: nothing to prepare
  // The old instance goes before the new one is made.
  state_->PdfLibrary.reset();
  // A module in the application directory first, else the installed one.
  const std::string module =
      platform::FindProgramFile(platform::CodePageToUtf8(state_->AppDirectory), "pdfhandler.bin",
                                platform::ProgramFileKind::Module);
  state_->PdfLibrary = std::make_unique<QuickPDFDLL0815>(platform::Utf8ToCodePage(module));
  if (!state_->PdfLibrary->TrustRefusal().empty()) {
    Report(u"ERROR PDF module not loaded: " +
           platform::Utf8ToUtf16(state_->PdfLibrary->TrustRefusal()));
  }
  if (!state_->PdfLibrary->LoadFailed() && state_->PdfLibrary->InstanceID() > 0) {
    Report("PDF module successfully initialized");
  } else {
    Report("ERROR PDF module couldn't be initialized");
  }
}

void C_Kernel::ShutdownPdfModule() {
  // Released whichever engine is selected now: the SQ engine may have been prepared before the
  // setting changed.
  state_->PdfLibrary.reset();
}

JobOutcome C_Kernel::PrintPdfFile(const platform::Path& filePath, const std::u16string& printerName,
                                  const std::u16string& documentName) {
  state_->JobFileHandle = 0;  // the PDF paths keep no file open between steps
  if (state_->UseHQengine) {
    // The clean-up runs whatever the bitmap printer's outcome; job processing reports it.
    JobOutcome outcome;
    {
      platform::ScopeExit cleanUp([this] {
        if (Exists(HqResultFile(*this)))
          DeleteTemporaryFile(*this, HqResultFile(*this), kHqDeletePauseMs);
      });
      outcome = PrintThroughHqEngine(*this, filePath, documentName);
    }
    return outcome;
  }

  // The engine was switched from HQ to SQ while scanning: the SQ engine is prepared now, so the
  // switch takes effect at this file instead of at the next start.
  if (!state_->PdfLibrary) InitPdfModule();
  QuickPDFDLL0815* library = state_->PdfLibrary.get();
  // The job's copy is loaded through its own descriptor, not by its name.
  const platform::Result<std::string> reading = ReadingPathOf(*state_, filePath);
  if (!library || library->LoadFailed() || !reading ||
      library->LoadFromFile(platform::Utf8ToUtf16(*reading), u"") != 1) {
    state_->JobCopies = 0;
    return JobOutcome::FileFailure(u"ERROR PDF-file couldn't be loaded");
  }
  const bool viaBitmap = state_->CurrentChannel.PdfViaBitmap != 0;
  platform::ScopeExit cleanUp([this, library, viaBitmap] {
    // Only the pages that can have been rendered: the count is the document's claim.
    const int32_t pages =
        viaBitmap ? std::min(library->PageCount(), DocumentLimits::Of(*this).maxPages) : 0;
    library->RemoveDocument(library->GetDocumentID(1));
    for (int32_t page = 1; page <= pages; ++page) {
      const platform::Path image = PageImageFile(*this, page);
      if (Exists(image)) DeleteTemporaryFile(*this, image, kPageImageDeletePauseMs);
    }
  });
  return viaBitmap ? PrintPageImages(*this, *library, filePath, documentName)
                   : PrintDirectly(*this, *library, printerName, documentName);
}
