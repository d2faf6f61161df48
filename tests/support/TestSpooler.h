#pragma once
// The private CUPS daemon of the test suite (started by the ctest fixture "cupsd", see
// tests/cupsd): its address, its queues and the jobs its capture backend took.
//
// Queues: "raw" (raw), "pdf" (PPD queue producing PDF: A4/Letter/A5, 300/600 dpi, duplex,
// colour, margins 5 mm left/right and 10 mm top/bottom), "failing" (every job ends in an error),
// "slow" (the backend waits 3 s per job), "rejecting" (accepts no jobs). Tests that change a
// queue make one of their own with ScopedQueue, as tests run in parallel.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <vector>
#include "platform/Result.h"

namespace testspooler {

// Points this process's spooler clients (libcups, lp, lpadmin) at the private daemon by setting
// CUPS_SERVER, and returns its address ("localhost:PORT"); empty when it does not run (why says
// so). Call before the first spooler use of a test (TestSpooler's functions call it themselves).
std::string Use(std::string* why = nullptr);

// Use() as a test assertion: ASSERT_TRUE(testspooler::Ready()) << ...
bool Ready();

// An address on which no spooler listens (for "cupsd is not running").
std::string DeadAddress();

// The folder where the capture backend puts a queue's jobs.
std::filesystem::path CaptureFolder(const std::string& queue);

struct CapturedJob {
  int id = 0;
  std::string data;                         // the exact bytes the printer received
  std::map<std::string, std::string> meta;  // title, copies, options, content-type, printer …
  // One option of the job's option list ("media=iso_a5_148x210mm …"), empty when absent.
  std::string Option(const std::string& name) const;
};

// The jobs captured so far for a queue, by job number.
std::vector<CapturedJob> CapturedJobs(const std::string& queue);
// One captured job, when it is complete.
std::optional<CapturedJob> ReadJob(const std::string& queue, int jobId);
// Waits until the queue has captured at least `count` jobs; returns them all (fewer on timeout).
std::vector<CapturedJob> WaitForJobs(const std::string& queue, std::size_t count,
                                     std::chrono::seconds timeout = std::chrono::seconds(60));
// Waits for one job to be captured.
std::optional<CapturedJob> WaitForJob(const std::string& queue, int jobId,
                                      std::chrono::seconds timeout = std::chrono::seconds(60));

// Job states (IPP job-state).
inline constexpr int kJobPending = 3, kJobHeld = 4, kJobProcessing = 5, kJobStopped = 6,
                     kJobCanceled = 7, kJobAborted = 8, kJobCompleted = 9;

// The server's state of a job: 3 pending … 9 completed (IPP job-state); 0 when unknown.
int JobState(int jobId);
// Waits until a job has ended (cancelled, aborted or completed); returns its state, 0 on timeout.
int WaitForJobEnd(int jobId, std::chrono::seconds timeout = std::chrono::seconds(60));
// Numbers of the jobs on a queue that are not ended (pending, held, processing, stopped).
std::vector<int> ActiveJobs(const std::string& queue);

// Runs lpadmin (or another CUPS admin tool) against the private daemon; true on exit code 0.
bool RunTool(const std::string& commandLine);

// A queue of the test's own, removed when the object goes: a name no other test uses.
class ScopedQueue {
 public:
  enum class Kind { Raw, Pdf, Slow, Failing };
  explicit ScopedQueue(Kind kind, const std::string& ppd = "spoolwatch-pdf.ppd");
  ~ScopedQueue();
  ScopedQueue(const ScopedQueue&) = delete;
  ScopedQueue& operator=(const ScopedQueue&) = delete;

  const std::string& Name() const { return name_; }
  bool Created() const { return created_; }
  // Removes the queue now (for "queue deleted" cases).
  void Remove();

 private:
  std::string name_;
  bool created_ = false;
};

// Held by a test that changes the daemon's default printer, which every test process shares:
// the tests holding it run one after the other.
class DefaultPrinterLock {
 public:
  DefaultPrinterLock();
  ~DefaultPrinterLock();
  DefaultPrinterLock(const DefaultPrinterLock&) = delete;
  DefaultPrinterLock& operator=(const DefaultPrinterLock&) = delete;

 private:
  int fd_ = -1;
};

// A PPD of the test spooler by file name (in the daemon's folder).
std::filesystem::path PpdPath(const std::string& ppd);
// The PPD the daemon holds for a queue (its current option defaults included); empty when none.
std::string QueuePpdText(const std::string& queue);

// The test PDF printer's PPD with `count` more options (Extra0 …, choices A and B): a driver
// whose settings would not fit a channel when count is large.
std::string PpdWithExtraOptions(int count);

// Sets the value of one entry ("InputSlot", "number-up" …) in the private part of a wide
// settings block; false when the block has no such entry.
bool SetPrivateEntry(std::vector<uint8_t>& block, const std::string& keyword,
                     const std::string& value);

// A printer's wide settings block turned to landscape A5 paper, as a channel may have captured it;
// unchanged when it is not a settings block.
std::vector<uint8_t> LandscapeA5(std::vector<uint8_t> block);

// The error text of a failed result, for an assertion's message; empty when it succeeded.
template <class T>
std::string Why(const platform::Result<T>& result) {
  return result ? std::string() : result.error().text;
}

}  // namespace testspooler
