/*
 * Finds the CUPS server to use, opens connections to it and turns IPP statuses into platform
 * errors. ResolveServer gives the Server that Connect, LastStatusError and Request all take, so
 * error messages can name the host. Request sends one request and hands failures to
 * LastStatusError, which reads this thread's last libcups status.
 */
#include "spooler/SpoolerConnection.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform::spooler {

std::string Server::Describe() const {
  return port > 0 ? host + ":" + std::to_string(port) : host;
}

Server ResolveServer(const std::string& address) {
  Server server;
  // CUPS_SERVER is read here each time rather than once per thread as libcups does, so that a
  // process can choose its server after its first spooler call.
  const char* env = std::getenv("CUPS_SERVER");
  // An explicit address comes first, then a non-empty CUPS_SERVER, then what libcups is configured
  // for.
  std::string text = !address.empty() ? address : env && *env ? env : cupsServer();
  // A leading "/" is a local socket path, which keeps port 0, so Describe shows the path alone.
  if (!text.empty() && text[0] == '/') {
    server.host = text;
    return server;
  }
  server.port = ippPort();
  auto colon = text.rfind(':');
  // A colon followed by "]" is inside a bracketed IPv6 host, so "[::1]" keeps ippPort().
  // "print:8631" gives host "print" and port 8631; a non-numeric port gives 0.
  if (colon != std::string::npos && text.find(']', colon) == std::string::npos) {
    server.port = std::atoi(text.c_str() + colon + 1);
    text.resize(colon);
  }
  server.host = text;
  return server;
}

Result<HttpPtr> Connect(const Server& server) {
  HttpPtr http(httpConnect2(server.host.c_str(), server.port, nullptr, AF_UNSPEC, cupsEncryption(),
                            1, 10000, nullptr));
  if (!http) {
    // errno is read first, before building the message can change it.
    const int err = errno;
    return Error{ErrorCode::SpoolerUnreachable, err,
                 "the print spooler (cupsd) at " + server.Describe() +
                     " cannot be reached: " + (err ? std::strerror(err) : "no connection")};
  }
  return http;
}

std::string PrinterUri(const std::string& name) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                   "/printers/%s", name.c_str());
  return uri;
}

Error LastStatusError(const Server& server, const std::string& what) {
  ipp_status_t status = cupsLastError();
  std::string detail = cupsLastErrorString() ? cupsLastErrorString() : ippErrorString(status);
  ErrorCode kind = ErrorCode::Other;
  // A status not listed here stays ErrorCode::Other.
  switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
      kind = ErrorCode::PrinterNotFound;
      break;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
    case IPP_STATUS_ERROR_INTERNAL:
      kind = ErrorCode::SpoolerUnreachable;
      detail =
          "the print spooler (cupsd) at " + server.Describe() + " does not answer (" + detail + ")";
      break;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
      kind = ErrorCode::AccessDenied;
      break;
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
      kind = ErrorCode::Refused;
      break;
    default:
      break;
  }
  return SpoolerFailure(kind, what + ": " + detail);
}

Result<IppPtr> Request(http_t* http, const Server& server, ipp_t* request, const char* resource,
                       const std::string& what) {
  IppPtr response(cupsDoRequest(http, request, resource));
  // Statuses above IPP_STATUS_OK_EVENTS_COMPLETE are errors. A null response is reported through
  // the same status.
  if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
    return LastStatusError(server, what);
  return response;
}

}  // namespace platform::spooler
