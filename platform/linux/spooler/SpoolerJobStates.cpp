/*
 * Finds how previously submitted print jobs stand on a CUPS server. QueryJobStates sends one
 * Get-Jobs request naming every job number. When the server answers not-found, it falls back to
 * one Get-Job-Attributes request per number. JobsIn splits each answer into JobAnswer records
 * keyed by job number. StatusOf then matches each submitted job to its record through SameJob and
 * maps the IPP state through ProgressOf, with ReasonOf giving text for jobs that did not finish
 * normally.
 */
#include "spooler/SpoolerJobStates.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>

namespace platform::spooler {
namespace {

// The attributes asked for in every job request; JobsIn reads the first five itself and leaves
// job-uuid and time-at-creation to TakeIdentityAttribute.
constexpr const char* kJobAttributes[] = {
    "job-id",          "job-state", "job-state-reasons", "job-printer-state-message",
    "job-printer-uri", "job-uuid",  "time-at-creation"};

// Builds a request whose printer-uri names the server root rather than a queue, carries the
// current CUPS user as requesting-user-name, and asks for kJobAttributes; callers add the job
// numbers.
ipp_t* JobRequest(ipp_op_t operation) {
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(std::size(kJobAttributes)), nullptr, kJobAttributes);
  return request;
}

// The cast to unsigned char keeps std::tolower defined for bytes above 127, which a plain char
// would pass as negative.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The queue name at the end of a job's printer URI (".../printers/NAME" or ".../classes/NAME").
std::string QueueOfUri(const char* uri) {
  // A null URI and an unparsable one both give an empty queue, which SameJob then matches only
  // against an empty printer name.
  if (!uri) return {};
  char scheme[32];
  char user[256];
  char host[256];
  char resource[1024];
  int port = 0;
  if (httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, user, sizeof user, host,
                      sizeof host, &port, resource, sizeof resource) < HTTP_URI_STATUS_OK)
    return {};
  const std::string path = resource;
  for (const std::string prefix : {"/printers/", "/classes/"}) {
    if (path.compare(0, prefix.size(), prefix) == 0) return path.substr(prefix.size());
  }
  return {};
}

// Pending, held and processing all count as Waiting; any number outside the IPP job states,
// including the 0 of a job whose job-state was missing, is Unknown.
JobProgress ProgressOf(int state) {
  switch (state) {
    case IPP_JSTATE_PENDING:
    case IPP_JSTATE_HELD:
    case IPP_JSTATE_PROCESSING:
      return JobProgress::Waiting;
    case IPP_JSTATE_STOPPED:
      return JobProgress::Stopped;
    case IPP_JSTATE_CANCELED:
      return JobProgress::Cancelled;
    case IPP_JSTATE_ABORTED:
      return JobProgress::Aborted;
    case IPP_JSTATE_COMPLETED:
      return JobProgress::Completed;
    default:
      return JobProgress::Unknown;
  }
}

// One job's attributes as the server gave them.
struct JobAnswer {
  // Stays 0 when the answer has no enum job-state, which ProgressOf turns into Unknown.
  int state = 0;
  std::string queue;
  std::string printerMessage;
  std::vector<std::string> reasons;
  JobIdentity identity;
};

// What CUPS says about a job that did not complete: the printer's or filter's last message when
// there is one (a finished job keeps it), else its state with its reasons.
std::string ReasonOf(const JobAnswer& job) {
  if (!job.printerMessage.empty()) return job.printerMessage;
  // Any state other than stopped or cancelled reads as aborted, so this must only be called for
  // those three states, as StatusOf does.
  std::string text = job.state == IPP_JSTATE_STOPPED    ? "job stopped"
                     : job.state == IPP_JSTATE_CANCELED ? "job cancelled"
                                                        : "job aborted";
  std::string reasons;
  for (const std::string& reason : job.reasons) {
    // These say nothing about why the job ended.
    if (reason == "none" || reason == "processing-to-stop-point") continue;
    // Example: a cancelled job with reasons {"processing-to-stop-point", "job-canceled-by-user"}
    // and no printer message gives "job cancelled (job-canceled-by-user)".
    reasons += (reasons.empty() ? "" : ", ") + reason;
  }
  return reasons.empty() ? text : text + " (" + reasons + ")";
}

// The jobs of an answer by number; a job group runs until the next separator.
std::map<int, JobAnswer> JobsIn(ipp_t* response) {
  std::map<int, JobAnswer> jobs;
  int id = 0;
  JobAnswer current;
  // Stores the collected job only when a positive job-id was seen; a later group with the same
  // number replaces the earlier one. The reset keeps one job's attributes from leaking into the
  // next.
  const auto flush = [&] {
    if (id > 0) jobs[id] = current;
    id = 0;
    current = JobAnswer();
  };
  for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
    const char* name = ippGetName(a);
    // A separator has no name and ends a group; attributes of any other group, such as the
    // operation group at the start, also close the current job.
    if (ippGetGroupTag(a) != IPP_TAG_JOB || !name) {
      flush();
      continue;
    }
    const std::string attribute = name;
    // A job-id with another value tag is ignored, leaving the number at 0 so that flush drops the
    // whole group.
    if (attribute == "job-id" && ippGetValueTag(a) == IPP_TAG_INTEGER) {
      id = ippGetInteger(a, 0);
    } else if (attribute == "job-state" && ippGetValueTag(a) == IPP_TAG_ENUM) {
      current.state = ippGetInteger(a, 0);
    } else if (attribute == "job-printer-uri") {
      current.queue = QueueOfUri(ippGetString(a, 0, nullptr));
    } else if (attribute == "job-printer-state-message") {
      const char* text = ippGetString(a, 0, nullptr);
      current.printerMessage = text ? text : "";
    } else if (TakeIdentityAttribute(a, current.identity)) {
    } else if (attribute == "job-state-reasons") {
      for (int i = 0; i < ippGetCount(a); ++i) {
        const char* reason = ippGetString(a, i, nullptr);
        if (reason) current.reasons.emplace_back(reason);
      }
    }
  }
  // The last job group has no separator after it, so it is stored here.
  flush();
  return jobs;
}

// Whether the job the server knows under the number is the submitted one. The same number on
// another printer, or with another UUID (else creation time), is another job: the server's
// history was wiped and its numbering started again. A job submitted without identity is taken by
// number and printer.
bool SameJob(const SubmittedJob& job, const JobAnswer& answer) {
  // Queue names are compared without regard to case, so "office" and "Office" name the same queue.
  if (Lower(answer.queue) != Lower(job.printer)) return false;
  // When both sides have a UUID, it alone decides, whatever the creation times; creation time is
  // consulted only when a UUID is missing on either side.
  if (!job.identity.uuid.empty() && !answer.identity.uuid.empty())
    return job.identity.uuid == answer.identity.uuid;
  if (job.identity.createdAt != 0 && answer.identity.createdAt != 0)
    return job.identity.createdAt == answer.identity.createdAt;
  return true;
}

JobStatus StatusOf(const SubmittedJob& job, const std::map<int, JobAnswer>& answers) {
  JobStatus status;
  status.id = job.id;
  auto it = answers.find(job.id);
  // A number the server does not answer for, and one that now belongs to another job, are both
  // reported as unknown to the spooler, with no identity or progress set here.
  if (it == answers.end() || !SameJob(job, it->second)) {
    status.reason = "the spooler no longer knows the job";
    return status;
  }
  status.identity = it->second.identity;
  status.progress = ProgressOf(it->second.state);
  if (status.progress == JobProgress::Unknown) {
    status.reason = "the spooler reports no state for the job";
  } else if (status.progress != JobProgress::Waiting && status.progress != JobProgress::Completed) {
    status.reason = ReasonOf(it->second);
  }
  return status;
}

}  // namespace

// Returns true only when it stored a value, which lets JobsIn skip its remaining checks. An
// attribute with the right name but another value tag returns false and is left to JobsIn's later
// branches. A null UUID string stores an empty UUID, which SameJob treats as absent.
bool TakeIdentityAttribute(ipp_attribute_t* attribute, JobIdentity& identity) {
  const char* name = ippGetName(attribute);
  if (!name) return false;
  const std::string key = name;
  if (key == "job-uuid" && ippGetValueTag(attribute) == IPP_TAG_URI) {
    const char* uuid = ippGetString(attribute, 0, nullptr);
    identity.uuid = uuid ? uuid : "";
    return true;
  }
  if (key == "time-at-creation" && ippGetValueTag(attribute) == IPP_TAG_INTEGER) {
    identity.createdAt = ippGetInteger(attribute, 0);
    return true;
  }
  return false;
}

Result<std::vector<JobStatus>> QueryJobStates(ConnectionPool& pool, const Server& server,
                                              const std::vector<SubmittedJob>& jobs) {
  std::vector<JobStatus> states;
  // No jobs means no request at all.
  if (jobs.empty()) return states;
  std::vector<int> ids;
  for (const SubmittedJob& job : jobs) ids.push_back(job.id);
  Result<IppPtr> asked = Query(
      pool, server,
      [&] {
        ipp_t* request = JobRequest(IPP_OP_GET_JOBS);
        // One job-ids operation attribute lists every number, so a single answer covers all jobs.
        ippAddIntegers(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-ids",
                       static_cast<int>(ids.size()), ids.data());
        return request;
      },
      "/");
  // A failed Query is passed on as it is; IPP status errors are judged below through
  // cupsLastError.
  if (!asked) return asked.error();
  const IppPtr& response = *asked;
  std::map<int, JobAnswer> answers;
  // Every successful status up to OK_EVENTS_COMPLETE counts as success.
  if (response && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) {
    answers = JobsIn(response.get());
  } else if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
    // The whole request fails when one job is unknown: ask for each to tell the others' states.
    for (int id : ids) {
      Result<IppPtr> one = Query(
          pool, server,
          [id] {
            ipp_t* request = JobRequest(IPP_OP_GET_JOB_ATTRIBUTES);
            ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", id);
            return request;
          },
          "/");
      if (!one) return one.error();
      if (*one && cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        // std::map::merge keeps the existing record when a number repeats in the submitted jobs.
        answers.merge(JobsIn(one->get()));
      } else if (cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
        return LastStatusError(server, "the state of job " + std::to_string(id) + " cannot be had");
      }
    }
  } else {
    return LastStatusError(server, "the states of the print jobs cannot be had");
  }
  // The states come back in the same order as the submitted jobs, one for each, duplicates
  // included.
  for (const SubmittedJob& job : jobs) states.push_back(StatusOf(job, answers));
  return states;
}

}  // namespace platform::spooler
