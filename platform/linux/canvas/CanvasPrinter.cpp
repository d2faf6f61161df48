// The printer object on cairo: a PDF surface whose output goes straight into a spooler document,
// so a long document never waits whole in memory or on disk.
#include <cairo-pdf.h>
#include <cairo.h>

#include "canvas/CanvasJob.h"
#include "platform/PrinterCanvas.h"
#include "platform/Spooler.h"

namespace platform {
namespace {

// cairo's output passes the splicer on its way into the spooler document.
cairo_status_t WriteToDocument(void* closure, const unsigned char* data, unsigned int length) {
  auto* job = static_cast<CanvasPrinter::Job*>(closure);
  if (!job->splicer->Write(data, length)) {
    if (job->writeError.empty()) {
      job->writeError = "the print document could not be assembled: " + job->splicer->Error();
    }
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

SplicedPicture::~SplicedPicture() {
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
}

CanvasPrinter::Job::~Job() {
  if (cr) cairo_destroy(cr);
  if (surface) cairo_surface_destroy(surface);
  pictures.clear();
  // The document goes before the printer it belongs to; one not ended is cancelled.
  document.reset();
  printer.reset();
}

Result<void> CanvasPrinter::BeginDoc() {
  Result<std::unique_ptr<Printer>> printer = OpenForDocument();
  if (!printer) return printer.error();
  auto job = std::make_unique<Job>();
  job->dpiX = dpiX_;
  job->dpiY = dpiY_;
  job->printer = std::move(*printer);
  Result<std::unique_ptr<Document>> document =
      job->printer->StartDocument(Title, DocumentFormat::Pdf);
  if (!document) {
    return Fail("the printer " + printerName_ +
                " did not take the print document: " + document.error().text);
  }
  job->document = std::move(*document);
  lastJobId_ = job->document->JobId();
  lastJobIdentity_ = {};
  Job* self = job.get();
  job->splicer =
      std::make_unique<PdfImageSplicer>([self](const unsigned char* data, std::size_t size) {
        const Result<void> written = self->document->Write(data, size);
        if (written) return true;
        if (self->writeError.empty()) self->writeError = written.error().text;
        return false;
      });
  // Points are 1/72 inch: the page in points, the canvas in dots.
  double widthPt = widthDots_ * 72.0 / dpiX_;
  double heightPt = heightDots_ * 72.0 / dpiY_;
  job->surface = cairo_pdf_surface_create_for_stream(WriteToDocument, job.get(), widthPt, heightPt);
  job->cr = cairo_create(job->surface);
  job_ = std::move(job);
  if (!CheckDrawing()) return DrawingFailure();
  cairo_scale(job_->cr, 72.0 / dpiX_, 72.0 / dpiY_);
  return {};
}

bool CanvasPrinter::CheckDrawing() {
  if (!DocumentToDrawOn()) return false;
  cairo_status_t status = cairo_status(job_->cr);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(job_->surface);
  if (status == CAIRO_STATUS_SUCCESS) return true;
  std::string why = job_->writeError.empty() ? cairo_status_to_string(status) : job_->writeError;
  FailDrawing(Fail("the print document could not be written: " + why));
  return false;
}

Result<void> CanvasPrinter::NewPage() {
  if (!CheckDrawing()) return DrawingFailure();
  cairo_show_page(job_->cr);
  ++job_->pagesWritten;
  job_->pageDrawn = false;
  // The page is written: its pictures are no longer needed.
  job_->pictures.clear();
  if (!CheckDrawing()) return DrawingFailure();
  return {};
}

Result<void> CanvasPrinter::EndDoc() {
  if (!CheckDrawing()) return DrawingFailure();
  // The last page goes as the others did (finishing would write it, as it writes a first page
  // left blank); what finishing then writes is the document's end, which the splicer holds until
  // the trailer says where its cross-reference table is.
  if (job_->pageDrawn || job_->pagesWritten == 0) {
    cairo_show_page(job_->cr);
    job_->pictures.clear();
    if (!CheckDrawing()) return DrawingFailure();
  }
  job_->splicer->EndFollows();
  cairo_surface_finish(job_->surface);
  if (!CheckDrawing()) return DrawingFailure();
  cairo_destroy(job_->cr);
  job_->cr = nullptr;
  cairo_surface_destroy(job_->surface);
  job_->surface = nullptr;
  job_->pictures.clear();
  if (!job_->splicer->Finish()) {
    return Fail("the print document could not be written: " +
                (job_->writeError.empty() ? job_->splicer->Error() : job_->writeError));
  }
  const Result<void> accepted = job_->document->End();
  lastJobIdentity_ = job_->document->Identity();
  job_.reset();
  if (!accepted) {
    return Error{
        accepted.error().code, accepted.error().systemCode,
        "the printer " + printerName_ + " refused the print document: " + accepted.error().text};
  }
  return {};
}

void CanvasPrinter::Abort() {
  drawingFailure_.reset();
  if (!job_) return;
  // Nothing more reaches the spooler: the document is cancelled before the surface lets go.
  job_->document->Abort();
  job_.reset();
}

}  // namespace platform
