// The spooler on CUPS: printers are CUPS queues, looked up on the server libcups is pointed at.
#include "platform/Spooler.h"

#include <algorithm>

#include "spooler/SpoolerConnection.h"
#include "spooler/SpoolerConnectionPool.h"
#include "spooler/SpoolerDocument.h"
#include "spooler/SpoolerJobStates.h"
#include "spooler/SpoolerSettings.h"
#include "spooler/SpoolerSharedList.h"

namespace platform {
namespace {

using namespace spooler;

// A server-wide request (printer list, default printer) that asks for the printers' names only.
ipp_t* PrinterNameRequest(ipp_op_t operation) {
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "printer-name");
  return request;
}

class CupsPrinter final : public Printer {
 public:
  CupsPrinter(std::shared_ptr<ConnectionPool> pool, std::shared_ptr<SharedPrinterList> shared,
              Server server, std::string name)
      : pool_(std::move(pool)),
        shared_(std::move(shared)),
        server_(std::move(server)),
        name_(std::move(name)) {}

  const std::string& Name() const override { return name_; }

  std::optional<std::vector<uint8_t>> ReadSettings(SettingsForm form,
                                                   SpoolerError* error) override {
    return OnConnection(
        error, [&](http_t* http) { return ReadQueueSettings(server_, http, name_, form, error); });
  }
  bool WriteSettings(const std::vector<uint8_t>& block, SettingsForm form,
                     SpoolerError* error) override {
    return OnConnection(error, [&](http_t* http) {
      return WriteQueueSettings(server_, http, name_, block, form, error);
    });
  }
  std::optional<DeviceMetrics> Metrics(SpoolerError* error) override {
    return OnConnection(
        error, [&](http_t* http) { return ReadQueueMetrics(server_, http, name_, error); });
  }
  std::unique_ptr<Document> StartDocument(const std::string& title, DocumentFormat format,
                                          SpoolerError* error) override {
    SpoolerError failure;
    auto document = StartJob(pool_, server_, name_, title, format, &failure);
    // A shared list that still named this printer is out of date.
    if (!document && failure.kind == SpoolerErrorKind::PrinterNotFound) shared_->Forget();
    if (error && !document) *error = failure;
    return document;
  }

 private:
  // Runs `call` on a pooled connection; a failed call may have left the connection in the middle
  // of an exchange, so it is not kept.
  template <typename Call>
  auto OnConnection(SpoolerError* error, Call call) -> decltype(call(nullptr)) {
    PooledConnection connection = pool_->Acquire(server_, error);
    if (!connection) return {};
    auto result = call(connection.get());
    if (!result) connection.Discard();
    return result;
  }

  std::shared_ptr<ConnectionPool> pool_;
  std::shared_ptr<SharedPrinterList> shared_;
  Server server_;
  std::string name_;
};

// A name CUPS could hold as a queue name: printable, no "/", "#" or space, at most 127 bytes.
bool PlausibleQueueName(const std::string& name) {
  if (name.empty() || name.size() > 127) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= ' ' || u == 127 || c == '/' || c == '#' || c == '\\' || c == '\'' || c == '"';
  });
}

class CupsSpooler final : public Spooler {
 public:
  explicit CupsSpooler(std::string address)
      : address_(std::move(address)),
        pool_(ConnectionPool::Make()),
        shared_(std::make_shared<SharedPrinterList>()) {}

  std::unique_ptr<Printer> OpenPrinter(const std::string& name, PrinterAccess,
                                       SpoolerError* error) override {
    const Server server = ResolveServer(address_);
    if (shared_->Sharing()) {
      // The job's list answers for a printer it holds; any other name is asked for below.
      SpoolerError listError;
      auto names = PrinterNames(&listError);
      if (!names && listError.kind == SpoolerErrorKind::SpoolerUnreachable) {
        if (error) *error = listError;
        return nullptr;
      }
      std::string listed = names ? MatchPrinterName(*names, name) : std::string();
      if (!listed.empty()) return std::make_unique<CupsPrinter>(pool_, shared_, server, listed);
    }
    if (!PlausibleQueueName(name)) {
      // Still tell a spooler that is down from a printer that is missing.
      if (!pool_->Acquire(server, error)) return nullptr;
      SetError(error, SpoolerErrorKind::PrinterNotFound, "printer \"" + name + "\" not found");
      return nullptr;
    }
    // The server finds a queue whatever the letter case of the name and answers with its name.
    const std::string uri = PrinterUri(name);
    SpoolerError failure;
    IppPtr response = CheckedQuery(
        *pool_, server,
        [&] {
          ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
          ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                       uri.c_str());
          ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                       "printer-name");
          return request;
        },
        "/", "printer \"" + name + "\"", &failure);
    if (!response) {
      if (failure.kind == SpoolerErrorKind::PrinterNotFound)
        failure.text = "printer \"" + name + "\" not found";
      if (error) *error = failure;
      return nullptr;
    }
    ipp_attribute_t* real = ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME);
    std::string realName =
        real && ippGetString(real, 0, nullptr) ? ippGetString(real, 0, nullptr) : name;
    // A shared list without this printer is out of date.
    shared_->Forget();
    return std::make_unique<CupsPrinter>(pool_, shared_, server, realName);
  }

  std::optional<std::vector<std::string>> PrinterNames(SpoolerError* error) override {
    const Server server = ResolveServer(address_);
    if (auto kept = shared_->Get(server)) return kept;
    bool reached = false;
    IppPtr response = Query(
        *pool_, server, [] { return PrinterNameRequest(IPP_OP_CUPS_GET_PRINTERS); }, "/", &reached,
        error);
    if (!reached) return std::nullopt;
    std::vector<std::string> names;
    if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
      // A server without queues answers "not found".
      if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return names;
      SetErrorFromLastStatus(server, "the printer list cannot be had", error);
      return std::nullopt;
    }
    for (ipp_attribute_t* a = ippFirstAttribute(response.get()); a;
         a = ippNextAttribute(response.get())) {
      if (ippGetGroupTag(a) == IPP_TAG_PRINTER && ippGetName(a) &&
          std::string(ippGetName(a)) == "printer-name" && ippGetString(a, 0, nullptr))
        names.emplace_back(ippGetString(a, 0, nullptr));
    }
    std::sort(names.begin(), names.end());
    shared_->Put(server, names);
    return names;
  }

  std::string DefaultPrinter(SpoolerError* error) override {
    const Server server = ResolveServer(address_);
    bool reached = false;
    IppPtr response = Query(
        *pool_, server, [] { return PrinterNameRequest(IPP_OP_CUPS_GET_DEFAULT); }, "/", &reached,
        error);
    if (!reached) return {};
    if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
      if (cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND)
        SetErrorFromLastStatus(server, "the default printer cannot be had", error);
      return {};
    }
    ipp_attribute_t* name = ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME);
    return name && ippGetString(name, 0, nullptr) ? ippGetString(name, 0, nullptr) : "";
  }

  bool SetDefaultPrinter(const std::string& name, SpoolerError* error) override {
    auto printer = OpenPrinter(name, PrinterAccess::Full, error);
    if (!printer) return false;
    const Server server = ResolveServer(address_);
    const std::string uri = PrinterUri(printer->Name());
    return CheckedQuery(
               *pool_, server,
               [&] {
                 ipp_t* request = ippNewRequest(IPP_OP_CUPS_SET_DEFAULT);
                 ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                              uri.c_str());
                 ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name",
                              nullptr, cupsUser());
                 return request;
               },
               "/admin/", "printer \"" + printer->Name() + "\" cannot become the default printer",
               error) != nullptr;
  }

  std::unique_ptr<LookupSharing> ShareLookups() override { return shared_->Begin(); }

  std::optional<std::vector<JobStatus>> JobStates(const std::vector<SubmittedJob>& jobs,
                                                  SpoolerError* error) override {
    return QueryJobStates(*pool_, ResolveServer(address_), jobs, error);
  }

 private:
  // Resolved at each call: the configuration may name another server by then.
  std::string address_;
  // Shared with the printers and documents made here, which may outlive the spooler.
  std::shared_ptr<ConnectionPool> pool_;
  std::shared_ptr<SharedPrinterList> shared_;
};

}  // namespace

std::unique_ptr<Spooler> MakeSystemSpooler(const std::string& server) {
  return std::make_unique<CupsSpooler>(server);
}

}  // namespace platform
