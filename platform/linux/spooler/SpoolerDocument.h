#pragma once
// One CUPS job streamed as one document (Linux side of platform::Document).
#include <memory>
#include <string>

#include "spooler/SpoolerConnectionPool.h"

namespace platform::spooler {

// Creates the job and starts its one document on a connection of `pool`; on failure no job is
// left behind.
Result<std::unique_ptr<Document>> StartJob(const std::shared_ptr<ConnectionPool>& pool,
                                           const Server& server, const std::string& printer,
                                           const std::string& title, DocumentFormat format);

}  // namespace platform::spooler
