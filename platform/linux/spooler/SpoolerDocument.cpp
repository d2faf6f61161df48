#include "spooler/SpoolerDocument.h"

namespace platform::spooler {
namespace {

const char* MimeType(DocumentFormat format) {
  return format == DocumentFormat::Pdf ? CUPS_FORMAT_PDF : CUPS_FORMAT_RAW;
}

// The job's state in a job answer; 0 when it has none.
int StateIn(ipp_t* response) {
  ipp_attribute_t* state =
      response ? ippFindAttribute(response, "job-state", IPP_TAG_ENUM) : nullptr;
  return state ? ippGetInteger(state, 0) : 0;
}

// The job's state as the server sees it; 0 when it cannot be had.
int JobState(ConnectionPool& pool, const Server& server, int jobId) {
  bool reached = false;
  SpoolerError ignored;
  IppPtr response = Query(
      pool, server,
      [jobId] {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                     "ipp://localhost/");
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                     "job-state");
        return request;
      },
      "/jobs/", &reached, &ignored);
  if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) return 0;
  return StateIn(response.get());
}

// Cancels a job; false (error filled) when the server did not confirm.
bool CancelJob(ConnectionPool& pool, const Server& server, int jobId, SpoolerError* error) {
  return CheckedQuery(
             pool, server,
             [jobId] {
               ipp_t* request = ippNewRequest(IPP_OP_CANCEL_JOB);
               ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                            "ipp://localhost/");
               ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
               ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name",
                            nullptr, cupsUser());
               return request;
             },
             "/jobs/", "cancelling job " + std::to_string(jobId), error) != nullptr;
}

// The job is sent as Create-Job and one Send-Document on one kept connection, addressed by the
// queue's URI: the same two requests cupsCreateDestJob and cupsStartDestDocument send, without
// looking the destination up again for every document (the printer was opened just before).
class CupsDocument final : public Document {
 public:
  CupsDocument(std::shared_ptr<ConnectionPool> pool, Server server, std::string printer)
      : pool_(std::move(pool)),
        server_(std::move(server)),
        printer_(std::move(printer)),
        uri_(PrinterUri(printer_)),
        resource_("/printers/" + printer_) {}
  ~CupsDocument() override { Abort(); }

  bool Begin(const std::string& title, DocumentFormat format) {
    connection_ = pool_->Acquire(server_, &error_);
    if (!connection_) return false;
    ipp_t* create = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(create, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
    ippAddString(create, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(create, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
    IppPtr created(cupsDoRequest(connection_.get(), create, resource_.c_str()));
    if (!created || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
      SetErrorFromLastStatus(server_, "printer \"" + printer_ + "\" took no job", &error_);
      if (error_.kind == SpoolerErrorKind::PrinterNotFound)
        error_.text = "printer \"" + printer_ + "\" not found on " + server_.Describe();
      // A refusal is a complete answer: the connection serves the next call.
      if (created) connection_ = PooledConnection();
      return false;
    }
    ipp_attribute_t* id = ippFindAttribute(created.get(), "job-id", IPP_TAG_INTEGER);
    jobId_ = id ? ippGetInteger(id, 0) : 0;
    if (jobId_ <= 0) {
      SetError(&error_, SpoolerErrorKind::Failed,
               "printer \"" + printer_ + "\" took the job but gave it no number");
      jobId_ = 0;
      return false;
    }
    IppPtr send(ippNewRequest(IPP_OP_SEND_DOCUMENT));
    ippAddString(send.get(), IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
    ippAddInteger(send.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId_);
    ippAddString(send.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(send.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr,
                 title.c_str());
    ippAddString(send.get(), IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                 MimeType(format));
    ippAddBoolean(send.get(), IPP_TAG_OPERATION, "last-document", 1);
    if (cupsSendRequest(connection_.get(), send.get(), resource_.c_str(), CUPS_LENGTH_VARIABLE) !=
        HTTP_STATUS_CONTINUE) {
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
    if (size == 0) return true;
    if (cupsWriteRequestData(connection_.get(), static_cast<const char*>(data), size) !=
        HTTP_STATUS_CONTINUE) {
      SetError(&error_, SpoolerErrorKind::Failed,
               "sending job " + std::to_string(jobId_) + " to printer \"" + printer_ +
                   "\" failed: " + httpStatus(httpGetStatus(connection_.get())));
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
    open_ = false;
    ended_ = true;
    IppPtr answer(cupsGetResponse(connection_.get(), resource_.c_str()));
    if (!answer || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
      SetErrorFromLastStatus(
          server_, "printer \"" + printer_ + "\" refused job " + std::to_string(jobId_), &error_);
      connection_.Discard();
      CancelQuietly();
      return false;
    }
    connection_ = PooledConnection();  // back to the pool for the next call
    // The server may have cancelled or held the job while it came in: only a job that is
    // waiting, printing or done counts as submitted. The answer to the document carries the
    // job's state as the server saw it at the end; it is asked for only when the answer lacks it.
    int state = StateIn(answer.get());
    if (state == 0) state = JobState(*pool_, server_, jobId_);
    if (state == IPP_JSTATE_PENDING || state == IPP_JSTATE_PROCESSING ||
        state == IPP_JSTATE_COMPLETED) {
      return true;
    }
    std::string why = state == 0                     ? "no longer exists"
                      : state == IPP_JSTATE_HELD     ? "was held"
                      : state == IPP_JSTATE_STOPPED  ? "was stopped"
                      : state == IPP_JSTATE_CANCELED ? "was cancelled"
                                                     : "was aborted";
    SetError(&error_, SpoolerErrorKind::Failed,
             "job " + std::to_string(jobId_) + " on printer \"" + printer_ + "\" " + why);
    if (state == IPP_JSTATE_HELD || state == IPP_JSTATE_STOPPED) CancelQuietly();
    return false;
  }

  void Abort() override {
    if (ended_) return;
    ended_ = true;
    open_ = false;
    // Cancel first, on another connection, so that the server never starts the job; then drop
    // the half-sent request with the connection that carried it.
    if (jobId_ > 0) CancelQuietly();
    connection_.Discard();
  }

  int JobId() const override { return jobId_; }
  const SpoolerError& Error() const override { return error_; }

 private:
  void CancelQuietly() {
    SpoolerError cancelError;
    if (!CancelJob(*pool_, server_, jobId_, &cancelError) && error_.kind == SpoolerErrorKind::None)
      error_ = cancelError;
  }

  std::shared_ptr<ConnectionPool> pool_;
  Server server_;
  std::string printer_;
  std::string uri_;
  std::string resource_;
  PooledConnection connection_;
  int jobId_ = 0;
  bool open_ = false;
  bool ended_ = false;
  SpoolerError error_;
};

}  // namespace

std::unique_ptr<Document> StartJob(const std::shared_ptr<ConnectionPool>& pool,
                                   const Server& server, const std::string& printer,
                                   const std::string& title, DocumentFormat format,
                                   SpoolerError* error) {
  auto document = std::make_unique<CupsDocument>(pool, server, printer);
  if (!document->Begin(title, format)) {
    if (error) *error = document->Error();
    return nullptr;
  }
  return document;
}

}  // namespace platform::spooler
