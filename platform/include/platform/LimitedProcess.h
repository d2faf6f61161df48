#pragma once
// A helper program run under limits that it cannot lift: its address space and processor time
// are bounded by the system (setrlimit; on Windows a job object's process memory and user time)
// and its running time by the parent, which kills it. Used
// to decode and render documents from outside, so that no document can take the program's memory
// or hold its scanning thread.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Result.h"

namespace platform {

struct ProcessLimits {
  uint64_t memoryBytes = 0;  // address space; 0 leaves it unbounded
  int32_t seconds = 0;       // running time, wall clock and processor; 0 leaves it unbounded
};

struct ProcessEnd {
  enum class How {
    Exited,    // ended of itself with exitCode
    OverTime,  // killed at the time limit, wall clock or processor time
    Stopped,   // killed by Stop()
    Signalled  // ended by another signal (signal)
  };
  How how = How::Exited;
  int exitCode = 0;
  int signal = 0;
  uint64_t peakMemoryBytes = 0;  // the largest resident size it reached
  double seconds = 0;            // wall-clock time from start to end
};

class LimitedProcess {
 public:
  // Starts program with arguments (argv[1..]); its standard output comes back line by line, its
  // standard input is `input` (empty without one), its other descriptors are closed. It dies with
  // the thread that started it.
  static Result<std::unique_ptr<LimitedProcess>> Start(const std::string& program,
                                                       const std::vector<std::string>& arguments,
                                                       const ProcessLimits& limits,
                                                       const File* input = nullptr);
  // The name by which a child started with `input` reaches that very file, whatever the file's
  // own name names by then.
  static Result<std::string> InputPath(const File& input);
  // Kills a child still running and waits for it.
  ~LimitedProcess();
  LimitedProcess(const LimitedProcess&) = delete;
  LimitedProcess& operator=(const LimitedProcess&) = delete;

  // The next whole line of the child's output (without its newline), waiting at most waitMs;
  // nothing when none came in that time or the output ended (OutputEnded). Kills the child once
  // its time limit has passed.
  std::optional<std::string> ReadLine(int waitMs);
  bool OutputEnded() const { return outputEnded_; }
  // Kills the child at once.
  void Stop();
  // Waits for the child to end (killing it at its time limit) and tells how it ended.
  ProcessEnd Wait();

 private:
  LimitedProcess() = default;
  void KillFor(ProcessEnd::How how);
  bool OverTime() const;
  // The next whole line already read from the child, taken out of pending_.
  std::optional<std::string> TakePendingLine();

  int pid_ = -1;
  int output_ = -1;
  // Windows: the child's process handle and the job object that holds its limits; the job's
  // completion port tells when the child ran into its memory limit.
  std::intptr_t process_ = 0;
  std::intptr_t job_ = 0;
  std::intptr_t jobPort_ = 0;
  std::intptr_t pipe_ = 0;  // the read end of the child's output
  bool outputEnded_ = false;
  bool ended_ = false;
  ProcessEnd end_;
  std::optional<ProcessEnd::How> killedFor_;
  std::string pending_;
  int32_t seconds_ = 0;
  std::chrono::steady_clock::time_point started_;
};

// The folder (with a trailing separator) of the file the code at address was loaded from: the
// executable or a shared library; empty when it cannot be told.
std::string FolderOfCodeAt(const void* address);

}  // namespace platform
