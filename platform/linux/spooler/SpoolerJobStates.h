#pragma once
// How submitted jobs stand on the CUPS server (Linux side of Spooler::JobStates).
#include <optional>
#include <vector>

#include "spooler/SpoolerConnectionPool.h"

namespace platform::spooler {

// Takes a job's "job-uuid" or "time-at-creation" attribute into `identity`; false for any other.
bool TakeIdentityAttribute(ipp_attribute_t* attribute, JobIdentity& identity);

// One Get-Jobs request for all the jobs; only when the server knows one of them no longer is
// each job asked for on its own, to tell which.
Result<std::vector<JobStatus>> QueryJobStates(ConnectionPool& pool, const Server& server,
                                              const std::vector<SubmittedJob>& jobs);

}  // namespace platform::spooler
