#pragma once
// One CUPS job streamed as one document (Linux side of platform::Document).
#include <memory>
#include <string>

#include "SpoolerConnection.h"

namespace platform::spooler {

// Creates the job and starts its one document; null (error filled) on failure, with no job left
// behind.
std::unique_ptr<Document> StartJob(const Server& server, const std::string& printer,
                                   const std::string& title, DocumentFormat format,
                                   SpoolerError* error);

}  // namespace platform::spooler
