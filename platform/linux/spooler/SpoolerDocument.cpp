#include "spooler/SpoolerDocument.h"

#include <iterator>
#include <optional>

#include "spooler/SpoolerJobStates.h"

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

// A request about one job, addressed the way the server takes any job.
ipp_t* OneJobRequest(ipp_op_t operation, int jobId) {
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  return request;
}

// The job's identity in a job answer.
JobIdentity IdentityIn(ipp_t* response) {
  JobIdentity identity;
  for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response))
    (void)TakeIdentityAttribute(a, identity);
  return identity;
}

// The job's state (0 when it cannot be had) and identity as the server sees them.
struct JobAnswer {
  int state = 0;
  JobIdentity identity;
};

JobAnswer AskJob(ConnectionPool& pool, const Server& server, int jobId) {
  static const char* const kAttributes[] = {"job-state", "job-uuid", "time-at-creation"};
  Result<IppPtr> response = Query(
      pool, server,
      [jobId] {
        ipp_t* request = OneJobRequest(IPP_OP_GET_JOB_ATTRIBUTES, jobId);
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(kAttributes)), nullptr, kAttributes);
        return request;
      },
      "/jobs/");
  if (!response || !*response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) return {};
  return {StateIn(response->get()), IdentityIn(response->get())};
}

// Cancels a job; the error when the server did not confirm.
Result<void> CancelJob(ConnectionPool& pool, const Server& server, int jobId) {
  Result<IppPtr> cancelled = CheckedQuery(
      pool, server,
      [jobId] {
        ipp_t* request = OneJobRequest(IPP_OP_CANCEL_JOB, jobId);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     cupsUser());
        return request;
      },
      "/jobs/", "cancelling job " + std::to_string(jobId));
  if (!cancelled) return cancelled.error();
  return {};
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

  Result<void> Begin(const std::string& title, DocumentFormat format) {
    Result<PooledConnection> connection = pool_->Acquire(server_);
    if (!connection) return Fail(connection.error());
    connection_ = std::move(*connection);
    ipp_t* create = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(create, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri_.c_str());
    ippAddString(create, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(create, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
    IppPtr created(cupsDoRequest(connection_.get(), create, resource_.c_str()));
    if (!created || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
      Error refusal = LastStatusError(server_, "printer \"" + printer_ + "\" took no job");
      if (refusal.code == ErrorCode::PrinterNotFound)
        refusal.text = "printer \"" + printer_ + "\" not found on " + server_.Describe();
      // A refusal is a complete answer: the connection serves the next call.
      if (created) connection_ = PooledConnection();
      return Fail(std::move(refusal));
    }
    ipp_attribute_t* id = ippFindAttribute(created.get(), "job-id", IPP_TAG_INTEGER);
    jobId_ = id ? ippGetInteger(id, 0) : 0;
    if (jobId_ <= 0) {
      jobId_ = 0;
      return Fail(SpoolerFailure(
          ErrorCode::Other, "printer \"" + printer_ + "\" took the job but gave it no number"));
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
      error_ = LastStatusError(server_, "printer \"" + printer_ + "\" took no document");
      Abort();
      return *error_;
    }
    open_ = true;
    return {};
  }

  Result<void> Write(const void* data, std::size_t size) override {
    if (!open_) return NotOpen();
    if (size == 0) return {};
    if (cupsWriteRequestData(connection_.get(), static_cast<const char*>(data), size) !=
        HTTP_STATUS_CONTINUE) {
      error_ = SpoolerFailure(
          ErrorCode::Other, "sending job " + std::to_string(jobId_) + " to printer \"" + printer_ +
                                "\" failed: " + httpStatus(httpGetStatus(connection_.get())));
      Abort();
      return *error_;
    }
    return {};
  }

  Result<void> End() override {
    if (!open_) return NotOpen();
    open_ = false;
    ended_ = true;
    IppPtr answer(cupsGetResponse(connection_.get(), resource_.c_str()));
    if (!answer || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
      error_ = LastStatusError(
          server_, "printer \"" + printer_ + "\" refused job " + std::to_string(jobId_));
      connection_.Discard();
      CancelQuietly();
      return *error_;
    }
    connection_ = PooledConnection();  // back to the pool for the next call
    // The server may have cancelled or held the job while it came in: only a job that is
    // waiting, printing or done counts as submitted. The answer to the document carries the
    // job's state as the server saw it at the end; the later answer serves when it lacks it.
    // The job's identity is asked for in any case: the answer to a document does not carry it.
    const JobAnswer asked = AskJob(*pool_, server_, jobId_);
    identity_ = asked.identity;
    int state = StateIn(answer.get());
    if (state == 0) state = asked.state;
    if (state == IPP_JSTATE_PENDING || state == IPP_JSTATE_PROCESSING ||
        state == IPP_JSTATE_COMPLETED) {
      return {};
    }
    std::string why = state == 0                     ? "no longer exists"
                      : state == IPP_JSTATE_HELD     ? "was held"
                      : state == IPP_JSTATE_STOPPED  ? "was stopped"
                      : state == IPP_JSTATE_CANCELED ? "was cancelled"
                                                     : "was aborted";
    error_ = SpoolerFailure(ErrorCode::Other, "job " + std::to_string(jobId_) + " on printer \"" +
                                                  printer_ + "\" " + why);
    if (state == IPP_JSTATE_HELD || state == IPP_JSTATE_STOPPED) CancelQuietly();
    return *error_;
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
  JobIdentity Identity() const override { return identity_; }

 private:
  // The first failure stays the document's error.
  Error Fail(Error error) {
    if (!error_) error_ = std::move(error);
    return *error_;
  }
  Error NotOpen() { return Fail(SpoolerFailure(ErrorCode::Other, "the document is not open")); }

  void CancelQuietly() {
    Result<void> cancelled = CancelJob(*pool_, server_, jobId_);
    if (!cancelled && !error_) error_ = cancelled.error();
  }

  std::shared_ptr<ConnectionPool> pool_;
  Server server_;
  std::string printer_;
  std::string uri_;
  std::string resource_;
  PooledConnection connection_;
  int jobId_ = 0;
  JobIdentity identity_;
  bool open_ = false;
  bool ended_ = false;
  std::optional<Error> error_;
};

}  // namespace

Result<std::unique_ptr<Document>> StartJob(const std::shared_ptr<ConnectionPool>& pool,
                                           const Server& server, const std::string& printer,
                                           const std::string& title, DocumentFormat format) {
  auto document = std::make_unique<CupsDocument>(pool, server, printer);
  if (Result<void> begun = document->Begin(title, format); !begun) return begun.error();
  return std::unique_ptr<Document>(std::move(document));
}

}  // namespace platform::spooler
