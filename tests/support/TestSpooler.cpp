/*
 * Connects the tests to a private CUPS daemon whose folder is fixed when building. Use reads the
 * daemon's port from a file and points libcups and the command-line tools at it, and each function
 * here that talks to the server calls Use first. Jobs are observed in two ways. One is through the
 * capture backend's files, a .data and a .meta per job number in a queue's capture folder, polled
 * every 20 ms. The other is through IPP requests for a job's state or a queue's active jobs.
 * ScopedQueue makes and removes queues with lpadmin, and DefaultPrinterLock serialises tests
 * across processes with flock.
 */
#include "TestSpooler.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/DevMode.h"

namespace fs = std::filesystem;

namespace testspooler {
namespace {

// A macro given when building; the port file, captures, PPDs and lock file all live under this
// folder.
const fs::path kDir = SPOOLWATCH_TEST_CUPSD_DIR;

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct IppFree {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using IppPtr = std::unique_ptr<ipp_t, IppFree>;

}  // namespace

std::string Use(std::string* why) {
  std::ifstream in(kDir / "port");
  int port = 0;
  // A missing file, text that is no number, or a port of zero or less all count as the daemon not
  // running.
  if (!(in >> port) || port <= 0) {
    if (why)
      *why = "the private cupsd does not run (no " + (kDir / "port").string() +
             "): run the tests through ctest, whose fixture \"cupsd\" starts it";
    return {};
  }
  std::string address = "localhost:" + std::to_string(port);
  // Both are set: CUPS_SERVER for the tools RunTool starts, cupsSetServer for libcups calls made
  // in this process.
  setenv("CUPS_SERVER", address.c_str(), 1);
  cupsSetServer(address.c_str());
  return address;
}

bool Ready() {
  std::string why;
  if (Use(&why).empty()) {
    // A non-fatal failure carrying the reason; the false result lets the caller stop the test with
    // ASSERT_TRUE.
    ADD_FAILURE() << why;
    return false;
  }
  return true;
}

std::string DeadAddress() {
  // Port 9 (discard) on the loopback: nothing listens there on a test machine.
  return "127.0.0.1:9";
}

fs::path CaptureFolder(const std::string& queue) {
  return kDir / "capture" / queue;
}

DefaultPrinterLock::DefaultPrinterLock()
    : fd_(open((kDir / "default-printer.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
  if (fd_ < 0 || flock(fd_, LOCK_EX) != 0)
    ADD_FAILURE() << "the default printer lock cannot be taken: " << std::strerror(errno);
}

DefaultPrinterLock::~DefaultPrinterLock() {
  // Closing the descriptor releases the flock.
  if (fd_ >= 0) close(fd_);
}

fs::path PpdPath(const std::string& ppd) {
  return kDir / "ppd" / ppd;
}

std::string QueuePpdText(const std::string& queue) {
  std::error_code ec;
  fs::path path = kDir / "root" / "ppd" / (queue + ".ppd");
  return fs::exists(path, ec) ? ReadWhole(path) : std::string();
}

std::string CapturedJob::Option(const std::string& name) const {
  auto it = meta.find("options");
  if (it == meta.end()) return {};
  std::istringstream words(it->second);
  std::string word;
  while (words >> word) {
    // A "name=value" word gives the value and a bare "name" gives "true". With options "media=a5
    // landscape", Option("media") gives "a5" and Option("landscape") gives "true". The "=" is
    // compared too, so "medium=x" does not match "media".
    if (word.compare(0, name.size() + 1, name + "=") == 0) return word.substr(name.size() + 1);
    if (word == name) return "true";
  }
  return {};
}

std::optional<CapturedJob> ReadJob(const std::string& queue, int jobId) {
  fs::path base = CaptureFolder(queue) / std::to_string(jobId);
  fs::path data = base;
  data += ".data";
  fs::path meta = base;
  meta += ".meta";
  // The backend renames the data into place last: once it is there, the job is complete.
  if (!fs::exists(data) || !fs::exists(meta)) return std::nullopt;
  CapturedJob job;
  job.id = jobId;
  job.data = ReadWhole(data);
  std::istringstream lines(ReadWhole(meta));
  std::string line;
  while (std::getline(lines, line)) {
    auto eq = line.find('=');
    // Only the first '=' splits, so values may contain '='. Lines without one are skipped, and a
    // repeated key keeps its last value.
    if (eq != std::string::npos) job.meta[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return job;
}

std::vector<CapturedJob> CapturedJobs(const std::string& queue) {
  std::vector<int> ids;
  std::error_code ec;
  // A missing folder sets ec and yields no entries instead of throwing.
  for (const auto& entry : fs::directory_iterator(CaptureFolder(queue), ec)) {
    const fs::path& p = entry.path();
    // atoi of the stem gives the job number, so "12.data" gives 12.
    if (p.extension() == ".data") ids.push_back(std::atoi(p.stem().c_str()));
  }
  // Sorted as numbers, so job 10 follows job 9 whatever order the directory lists them in.
  std::sort(ids.begin(), ids.end());
  std::vector<CapturedJob> jobs;
  for (int id : ids)
    if (auto job = ReadJob(queue, id)) jobs.push_back(std::move(*job));
  return jobs;
}

std::vector<CapturedJob> WaitForJobs(const std::string& queue, std::size_t count,
                                     std::chrono::seconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto jobs = CapturedJobs(queue);
    // Returns as soon as enough complete jobs exist or the time is up; the caller must check the
    // count.
    if (jobs.size() >= count || std::chrono::steady_clock::now() > until) return jobs;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<CapturedJob> WaitForJob(const std::string& queue, int jobId,
                                      std::chrono::seconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto job = ReadJob(queue, jobId)) return job;
    if (std::chrono::steady_clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int JobState(int jobId) {
  if (Use().empty()) return 0;
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
  // cupsDoRequest frees the request, and IppPtr frees the response on every return below.
  IppPtr response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/jobs/"));
  if (!response) return 0;
  ipp_attribute_t* state = ippFindAttribute(response.get(), "job-state", IPP_TAG_ENUM);
  // A response without a job-state gives 0, as does a failed request.
  return state ? ippGetInteger(state, 0) : 0;
}

int WaitForJobEnd(int jobId, std::chrono::seconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int state = JobState(jobId);
    // States 7, 8 and 9 (canceled, aborted, completed) end a job. An unknown state of 0 keeps
    // waiting until the timeout.
    if (state >= IPP_JSTATE_CANCELED) return state;
    if (std::chrono::steady_clock::now() > until) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<int> ActiveJobs(const std::string& queue) {
  std::vector<int> ids;
  if (Use().empty()) return ids;
  cups_job_t* jobs = nullptr;
  // Active jobs of every user on the queue. A failure gives a count of zero or less, so nothing is
  // added.
  int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
  for (int i = 0; i < n; ++i) ids.push_back(jobs[i].id);
  cupsFreeJobs(n, jobs);
  return ids;
}

bool RunTool(const std::string& commandLine) {
  if (Use().empty()) return false;
  // Output is discarded and only the status counts. system returns a wait status that is 0 only
  // when the command exited with 0.
  return std::system((commandLine + " >/dev/null 2>&1").c_str()) == 0;
}

namespace {
std::atomic<int> queueCounter{0};
}

ScopedQueue::ScopedQueue(Kind kind, const std::string& ppd) {
  // The process id and a counter shared by all threads keep names apart across parallel test
  // processes: the third queue of process 4321 is "t4321_3".
  name_ = "t" + std::to_string(getpid()) + "_" + std::to_string(++queueCounter);
  // The capture backend's URI names the folder its jobs go to, and the query parts below ask it
  // for a delay or a failing exit.
  std::string uri = "capture:" + CaptureFolder(name_).string();
  std::string command = "lpadmin -p " + name_ + " -E";
  switch (kind) {
    case Kind::Raw:
      command += " -v '" + uri + "'";
      break;
    case Kind::Pdf:
      command += " -v '" + uri + "' -P '" + PpdPath(ppd).string() + "'";
      break;
    case Kind::Slow:
      command += " -v '" + uri + "?delay=3'";
      break;
    case Kind::Failing:
      // abort-job makes a backend failure end the job as aborted instead of stopping the queue.
      command += " -v '" + uri + "?exit=1' -o printer-error-policy=abort-job";
      break;
  }
  // Only a queue that was actually created is later deleted by Remove.
  created_ = RunTool(command);
}

ScopedQueue::~ScopedQueue() {
  Remove();
  std::error_code ec;
  // The capture folder is removed even when the queue was never made; errors are ignored.
  fs::remove_all(CaptureFolder(name_), ec);
}

void ScopedQueue::Remove() {
  if (created_) RunTool("lpadmin -x " + name_);
  // Clearing the flag makes a second Remove, such as the destructor's, do nothing.
  created_ = false;
}

std::string PpdWithExtraOptions(int count) {
  std::string ppd = ReadWhole(PpdPath("spoolwatch-pdf.ppd"));
  std::string extra;
  for (int i = 0; i < count; ++i) {
    std::string k = "Extra" + std::to_string(i);
    extra += "*OpenUI *" + k + ": PickOne\n*Default" + k + ": A\n*" + k + " A: \"\"\n*" + k +
             " B: \"\"\n*CloseUI: *" + k + "\n";
  }
  // The base PPD must contain "*DefaultFont"; otherwise find gives npos and insert throws
  // std::out_of_range.
  ppd.insert(ppd.find("*DefaultFont"), extra);
  return ppd;
}

bool SetPrivateEntry(std::vector<uint8_t>& block, const std::string& keyword,
                     const std::string& value) {
  // After the 220-byte public part: a 12-byte header (entry count at +6), then 82-byte entries
  // of kind (1), keyword (40) and value (41).
  constexpr std::size_t kPublic = 220, kHeader = 12, kEntry = 82, kValueAt = 41;
  if (block.size() < kPublic + kHeader) return false;
  // A little-endian 16-bit count: the bytes 3 and 1 give 259 entries.
  std::size_t count = block[kPublic + 6] | (block[kPublic + 7] << 8);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t at = kPublic + kHeader + i * kEntry;
    // An entry that would run past the block's end stops the search with false.
    if (at + kEntry > block.size()) return false;
    // The keyword follows the kind byte and may fill all 40 bytes without a terminating zero,
    // which strnlen allows.
    std::string name(reinterpret_cast<const char*>(&block[at + 1]),
                     strnlen(reinterpret_cast<const char*>(&block[at + 1]), 40));
    if (name != keyword) continue;
    // Writes the value into the 41-byte value field, zero-filled, always leaving its last byte
    // zero, so at most 40 characters are kept. "A4" fills offsets 41 and 42, and 43 to 81 become
    // zero.
    for (std::size_t j = kValueAt; j < kEntry; ++j)
      block[at + j] = j - kValueAt < value.size() && j + 1 < kEntry
                          ? static_cast<uint8_t>(value[j - kValueAt])
                          : 0;
    return true;
  }
  return false;
}

// The block is taken by value, so the caller's copy stays as it was.
std::vector<uint8_t> LandscapeA5(std::vector<uint8_t> block) {
  auto fields = platform::ReadDevMode(block, platform::SettingsForm::Wide);
  // A block ReadDevMode cannot read is returned unchanged.
  if (!fields) return block;
  fields->orientation = platform::kDmOrientLandscape;
  fields->paperSize = 11;
  fields->paperWidth = 1480;
  fields->paperLength = 2100;
  fields->formName = "A5";
  platform::WriteDevMode(*fields, platform::SettingsForm::Wide, block);
  return block;
}

}  // namespace testspooler
