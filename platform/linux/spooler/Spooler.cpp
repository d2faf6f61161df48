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

  Result<std::vector<uint8_t>> ReadSettings(SettingsForm form) override {
    return OnConnection(
        [&](http_t* http) { return ReadQueueSettings(server_, http, name_, form); });
  }
  Result<void> WriteSettings(const std::vector<uint8_t>& block, SettingsForm form) override {
    return OnConnection(
        [&](http_t* http) { return WriteQueueSettings(server_, http, name_, block, form); });
  }
  Result<DeviceMetrics> Metrics() override {
    return OnConnection([&](http_t* http) { return ReadQueueMetrics(server_, http, name_); });
  }
  Result<std::unique_ptr<Document>> StartDocument(const std::string& title,
                                                  DocumentFormat format) override {
    Result<std::unique_ptr<Document>> document = StartJob(pool_, server_, name_, title, format);
    // A shared list that still named this printer is out of date.
    if (!document && document.error().code == ErrorCode::PrinterNotFound) shared_->Forget();
    return document;
  }

 private:
  // Runs `call` on a pooled connection; a failed call may have left the connection in the middle
  // of an exchange, so it is not kept.
  template <typename Call>
  auto OnConnection(Call call) -> decltype(call(nullptr)) {
    Result<PooledConnection> connection = pool_->Acquire(server_);
    if (!connection) return connection.error();
    auto result = call(connection->get());
    if (!result) connection->Discard();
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

  Result<std::unique_ptr<Printer>> OpenPrinter(const std::string& name, PrinterAccess) override {
    const Server server = ResolveServer(address_);
    if (shared_->Sharing()) {
      // The job's list answers for a printer it holds; any other name is asked for below.
      Result<std::vector<std::string>> names = PrinterNames();
      if (!names && names.error().code == ErrorCode::SpoolerUnreachable) return names.error();
      std::string listed = names ? MatchPrinterName(*names, name) : std::string();
      if (!listed.empty()) return Opened(server, listed);
    }
    if (!PlausibleQueueName(name)) {
      // Still tell a spooler that is down from a printer that is missing.
      if (Result<PooledConnection> reached = pool_->Acquire(server); !reached)
        return reached.error();
      return SpoolerFailure(ErrorCode::PrinterNotFound, "printer \"" + name + "\" not found");
    }
    // The server finds a queue whatever the letter case of the name and answers with its name.
    const std::string uri = PrinterUri(name);
    Result<IppPtr> response = CheckedQuery(
        *pool_, server,
        [&] {
          ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
          ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                       uri.c_str());
          ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                       "printer-name");
          return request;
        },
        "/", "printer \"" + name + "\"");
    if (!response) {
      Error failure = response.error();
      if (failure.code == ErrorCode::PrinterNotFound)
        failure.text = "printer \"" + name + "\" not found";
      return failure;
    }
    ipp_attribute_t* real = ippFindAttribute(response->get(), "printer-name", IPP_TAG_NAME);
    std::string realName =
        real && ippGetString(real, 0, nullptr) ? ippGetString(real, 0, nullptr) : name;
    // A shared list without this printer is out of date.
    shared_->Forget();
    return Opened(server, realName);
  }

  Result<std::vector<std::string>> PrinterNames() override {
    const Server server = ResolveServer(address_);
    if (auto kept = shared_->Get(server)) return std::move(*kept);
    Result<IppPtr> asked = Query(
        *pool_, server, [] { return PrinterNameRequest(IPP_OP_CUPS_GET_PRINTERS); }, "/");
    if (!asked) return asked.error();
    const IppPtr& response = *asked;
    std::vector<std::string> names;
    if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
      // A server without queues answers "not found".
      if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return names;
      return LastStatusError(server, "the printer list cannot be had");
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

  Result<std::string> DefaultPrinter() override {
    const Server server = ResolveServer(address_);
    Result<IppPtr> asked = Query(
        *pool_, server, [] { return PrinterNameRequest(IPP_OP_CUPS_GET_DEFAULT); }, "/");
    if (!asked) return asked.error();
    const IppPtr& response = *asked;
    if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) {
      if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return std::string();
      return LastStatusError(server, "the default printer cannot be had");
    }
    ipp_attribute_t* name = ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME);
    return std::string(name && ippGetString(name, 0, nullptr) ? ippGetString(name, 0, nullptr)
                                                              : "");
  }

  Result<void> SetDefaultPrinter(const std::string& name) override {
    Result<std::unique_ptr<Printer>> printer = OpenPrinter(name, PrinterAccess::Full);
    if (!printer) return printer.error();
    const Server server = ResolveServer(address_);
    const std::string uri = PrinterUri((*printer)->Name());
    Result<IppPtr> set = CheckedQuery(
        *pool_, server,
        [&] {
          ipp_t* request = ippNewRequest(IPP_OP_CUPS_SET_DEFAULT);
          ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                       uri.c_str());
          ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                       cupsUser());
          return request;
        },
        "/admin/", "printer \"" + (*printer)->Name() + "\" cannot become the default printer");
    if (!set) return set.error();
    return {};
  }

  std::unique_ptr<LookupSharing> ShareLookups() override { return shared_->Begin(); }

  Result<std::vector<JobStatus>> JobStates(const std::vector<SubmittedJob>& jobs) override {
    return QueryJobStates(*pool_, ResolveServer(address_), jobs);
  }

 private:
  std::unique_ptr<Printer> Opened(const Server& server, const std::string& name) {
    return std::make_unique<CupsPrinter>(pool_, shared_, server, name);
  }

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
