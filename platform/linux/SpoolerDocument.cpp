/*
 * Runs one CUPS print job with one document. StartJob builds a CupsDocument and calls Begin, which
 * connects, looks up the named destination, copies its info, creates the job and opens its
 * document; on any failure it returns null with the document's error copied out. Write streams
 * bytes into the open request, and End finishes the document, then asks the server for the job's
 * state, so only a job still queued, printing or done counts as accepted. open_ gates Write and
 * End, and ended_ lets Abort run only once. error_ keeps the first reason, because CancelQuietly
 * fills it only while it is empty.
 */
#include "SpoolerDocument.h"

namespace platform::spooler {
namespace {

// Any format other than PDF is sent as raw bytes for the printer to take as they are.
const char* MimeType(DocumentFormat format) {
  return format == DocumentFormat::Pdf ? CUPS_FORMAT_PDF : CUPS_FORMAT_RAW;
}

// The job's state as the server sees it; 0 when it cannot be had.
int JobState(http_t* http, int jobId) {
  // The job-id identifies the job, so the printer-uri only needs to name the server.
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "job-state");
  IppPtr response(cupsDoRequest(http, request, "/jobs/"));
  // A status beyond the successful range counts as not found, and End reports 0 as "no longer
  // exists".
  if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) return 0;
  ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
  return state ? ippGetInteger(state, 0) : 0;
}

class CupsDocument final : public Document {
 public:
  CupsDocument(Server server, std::string printer)
      : server_(std::move(server)), printer_(std::move(printer)) {}
  ~CupsDocument() override { Abort(); }

  // The steps run in order because each needs the handle the previous one returned.
  bool Begin(const std::string& title, DocumentFormat format) {
    http_ = Connect(server_, &error_);
    if (!http_) return false;
    dest_.reset(cupsGetNamedDest(http_.get(), printer_.c_str(), nullptr));
    if (!dest_) {
      SetError(&error_, SpoolerErrorKind::PrinterNotFound,
               "printer \"" + printer_ + "\" not found on " + server_.Describe());
      return false;
    }
    info_.reset(cupsCopyDestInfo(http_.get(), dest_.get()));
    if (!info_) {
      SetErrorFromLastStatus(server_, "printer \"" + printer_ + "\" cannot be asked", &error_);
      return false;
    }
    if (cupsCreateDestJob(http_.get(), dest_.get(), info_.get(), &jobId_, title.c_str(), 0,
                          nullptr) > IPP_STATUS_OK_EVENTS_COMPLETE ||
        jobId_ <= 0) {
      SetErrorFromLastStatus(server_, "printer \"" + printer_ + "\" took no job", &error_);
      // Reset so that Abort, which runs from the destructor when StartJob drops this document,
      // never cancels a job id that was not granted.
      jobId_ = 0;
      return false;
    }
    // The final 1 marks this as the job's last document. HTTP_STATUS_CONTINUE means the server now
    // waits for data; otherwise Abort cancels the job just created.
    if (cupsStartDestDocument(http_.get(), dest_.get(), info_.get(), jobId_, title.c_str(),
                              MimeType(format), 0, nullptr, 1) != HTTP_STATUS_CONTINUE) {
      SetErrorFromLastStatus(server_, "printer \"" + printer_ + "\" took no document", &error_);
      Abort();
      return false;
    }
    open_ = true;
    return true;
  }

  bool Write(const void* data, std::size_t size) override {
    if (!open_) {
      if (error_.kind == SpoolerErrorKind::None)
        SetError(&error_, SpoolerErrorKind::Failed, "the document is not open");
      return false;
    }
    // Empty writes succeed without touching the connection.
    if (size == 0) return true;
    if (cupsWriteRequestData(http_.get(), static_cast<const char*>(data), size) !=
        HTTP_STATUS_CONTINUE) {
      SetError(&error_, SpoolerErrorKind::Failed,
               "sending job " + std::to_string(jobId_) + " to printer \"" + printer_ +
                   "\" failed: " + httpStatus(httpGetStatus(http_.get())));
      // After a failed send the job is cancelled and open_ is cleared, so later Write or End calls
      // fail with the first reason kept.
      Abort();
      return false;
    }
    return true;
  }

  bool End() override {
    if (!open_) {
      if (error_.kind == SpoolerErrorKind::None)
        SetError(&error_, SpoolerErrorKind::Failed, "the document is not open");
      return false;
    }
    // Cleared before finishing so that a later Abort or the destructor does nothing; the failure
    // paths below cancel for themselves.
    open_ = false;
    ended_ = true;
    if (cupsFinishDestDocument(http_.get(), dest_.get(), info_.get()) >
        IPP_STATUS_OK_EVENTS_COMPLETE) {
      SetErrorFromLastStatus(
          server_, "printer \"" + printer_ + "\" refused job " + std::to_string(jobId_), &error_);
      CancelQuietly();
      return false;
    }
    // The server may have cancelled or held the job while it came in: only a job that is
    // waiting, printing or done counts as submitted.
    int state = JobState(http_.get(), jobId_);
    if (state == IPP_JSTATE_PENDING || state == IPP_JSTATE_PROCESSING ||
        state == IPP_JSTATE_COMPLETED) {
      return true;
    }
    // For example, state 0 gives "no longer exists", and any unlisted state, such as aborted,
    // gives "was aborted".
    std::string why = state == 0                     ? "no longer exists"
                      : state == IPP_JSTATE_HELD     ? "was held"
                      : state == IPP_JSTATE_STOPPED  ? "was stopped"
                      : state == IPP_JSTATE_CANCELED ? "was cancelled"
                                                     : "was aborted";
    SetError(&error_, SpoolerErrorKind::Failed,
             "job " + std::to_string(jobId_) + " on printer \"" + printer_ + "\" " + why);
    // Held and stopped jobs still wait on the server, so they are cancelled; cancelled, aborted or
    // vanished jobs need nothing more.
    if (state == IPP_JSTATE_HELD || state == IPP_JSTATE_STOPPED) CancelQuietly();
    return false;
  }

  void Abort() override {
    // After End or an earlier Abort, the destructor's call returns here.
    if (ended_) return;
    ended_ = true;
    open_ = false;
    // Cancel first, on a connection of its own, so that the server never starts the job; then
    // drop the half-sent request.
    if (jobId_ > 0) CancelQuietly();
    http_.reset();
  }

  int JobId() const override { return jobId_; }
  const SpoolerError& Error() const override { return error_; }

 private:
  void CancelQuietly() {
    SpoolerError cancelError;
    // The cancel's own failure is kept only when nothing failed before, so the first reason stays.
    if (!CancelJob(server_, jobId_, &cancelError) && error_.kind == SpoolerErrorKind::None)
      error_ = cancelError;
  }

  Server server_;
  std::string printer_;
  HttpPtr http_;
  DestPtr dest_;
  DinfoPtr info_;
  // 0 while no job exists on the server.
  int jobId_ = 0;
  bool open_ = false;
  bool ended_ = false;
  SpoolerError error_;
};

}  // namespace

std::unique_ptr<Document> StartJob(const Server& server, const std::string& printer,
                                   const std::string& title, DocumentFormat format,
                                   SpoolerError* error) {
  auto document = std::make_unique<CupsDocument>(server, printer);
  if (!document->Begin(title, format)) {
    // Returning null destroys the document, whose destructor runs Abort.
    if (error) *error = document->Error();
    return nullptr;
  }
  return document;
}

}  // namespace platform::spooler
