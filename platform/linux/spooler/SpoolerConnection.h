#pragma once
// Connections and requests to the CUPS server behind platform::Spooler (Linux only).
#include <cups/cups.h>

#include <memory>
#include <string>

#include "platform/Spooler.h"

namespace platform::spooler {

// Where the CUPS server listens: a host name and port, or a local socket path (port 0).
struct Server {
  std::string host;
  int port = 0;
  std::string Describe() const;
  bool operator==(const Server&) const = default;
};
// The server named by `address` ("host:port", "host" or "/socket/path"); empty takes the one
// libcups is configured for (CUPS_SERVER, client.conf).
Server ResolveServer(const std::string& address);

struct HttpClose {
  void operator()(http_t* http) const { httpClose(http); }
};
using HttpPtr = std::unique_ptr<http_t, HttpClose>;

struct IppDelete {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppDelete>;

// A new blocking connection; SpoolerUnreachable when the server cannot be reached.
Result<HttpPtr> Connect(const Server& server);

// The printer URI of a queue name as the server takes it in requests.
std::string PrinterUri(const std::string& name);

// Sends a request and returns the response; the error of the IPP status (`what` names the action)
// when the server could not be asked or answered with an error status.
Result<IppPtr> Request(http_t* http, const Server& server, ipp_t* request, const char* resource,
                       const std::string& what);

// The error of the last IPP status of this thread.
Error LastStatusError(const Server& server, const std::string& what);

// A spooler error without a system error number.
inline Error SpoolerFailure(ErrorCode code, std::string text) {
  return Error{code, 0, std::move(text)};
}

}  // namespace platform::spooler
