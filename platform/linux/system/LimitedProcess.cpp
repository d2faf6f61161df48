#include "platform/LimitedProcess.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// The environment the child gets. A child built with the address sanitizer reserves terabytes of
// address space for its shadow memory and cannot start under an address-space limit: its memory is
// bounded by the sanitizer's own resident-size limit instead.
std::vector<std::string> ChildEnvironment(const ProcessLimits& limits) {
  std::vector<std::string> env;
  std::string asanOptions;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string text = *entry;
    if (text.rfind("ASAN_OPTIONS=", 0) == 0) {
      asanOptions = text.substr(13);
    } else {
      env.push_back(text);
    }
  }
  if (kAddressSanitizer && limits.memoryBytes > 0) {
    if (!asanOptions.empty()) asanOptions += ':';
    // One allocation beyond the limit fails as under the address-space limit; the resident
    // limit catches many smaller ones, and ends the child by a signal, as the kernel would.
    const std::string mb = std::to_string(limits.memoryBytes >> 20);
    asanOptions += "hard_rss_limit_mb=" + mb + ":max_allocation_size_mb=" + mb +
                   ":allocator_may_return_null=1:abort_on_error=1";
  }
  if (!asanOptions.empty()) env.push_back("ASAN_OPTIONS=" + asanOptions);
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Between fork and exec only async-signal-safe calls: everything was prepared before.
[[noreturn]] void BecomeChild(int inputFd, int outputFd, const char* program, char** argv,
                              char** envp, const ProcessLimits& limits, pid_t parent) {
  // The child dies with the thread that started it, not after it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(126);
  const int in = inputFd >= 0 ? inputFd : open("/dev/null", O_RDONLY);
  if (in < 0 || dup2(in, 0) < 0 || dup2(outputFd, 1) < 0) _exit(126);
  close_range(3, ~0U, 0);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  if (limits.memoryBytes > 0 && !kAddressSanitizer) {
    const rlimit memory{limits.memoryBytes, limits.memoryBytes};
    if (setrlimit(RLIMIT_AS, &memory) != 0) _exit(126);
  }
  if (limits.seconds > 0) {
    // SIGXCPU at the limit, SIGKILL a second later should it be caught.
    const rlimit cpu{static_cast<rlim_t>(limits.seconds), static_cast<rlim_t>(limits.seconds) + 1};
    if (setrlimit(RLIMIT_CPU, &cpu) != 0) _exit(126);
  }
  execve(program, argv, envp);
  _exit(127);
}

}  // namespace

Result<std::unique_ptr<LimitedProcess>> LimitedProcess::Start(
    const std::string& program, const std::vector<std::string>& arguments,
    const ProcessLimits& limits, const File* input) {
  if (input && !input->IsOpen()) return SystemError(EBADF, "cannot start " + program);
  std::vector<std::string> argTexts{program};
  argTexts.insert(argTexts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv = Pointers(argTexts);
  std::vector<std::string> envTexts = ChildEnvironment(limits);
  std::vector<char*> envp = Pointers(envTexts);

  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return SystemError(errno, "cannot make a pipe: " + ErrorText(errno));
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    const int e = errno;
    close(fds[0]);
    close(fds[1]);
    return SystemError(e, "cannot start " + program + ": " + ErrorText(e));
  }
  if (pid == 0) {
    BecomeChild(input ? input->Descriptor() : -1, fds[1], program.c_str(), argv.data(), envp.data(),
                limits, parent);
  }
  close(fds[1]);
  std::unique_ptr<LimitedProcess> process(new LimitedProcess());
  process->pid_ = pid;
  process->output_ = fds[0];
  process->seconds_ = limits.seconds;
  process->started_ = std::chrono::steady_clock::now();
  return process;
}

Result<std::string> LimitedProcess::InputPath(const File& input) {
  if (!input.IsOpen()) return SystemError(EBADF);
  // The child's standard input is the file itself; opening this link reaches it.
  return std::string("/proc/self/fd/0");
}

LimitedProcess::~LimitedProcess() {
  if (!ended_) {
    Stop();
    (void)Wait();
  }
  if (output_ >= 0) close(output_);
}

void LimitedProcess::KillFor(ProcessEnd::How how) {
  if (ended_ || pid_ <= 0) return;
  if (!killedFor_) killedFor_ = how;
  kill(pid_, SIGKILL);
}

std::optional<std::string> LimitedProcess::ReadLine(int waitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    if (std::optional<std::string> line = TakePendingLine()) return line;
    if (outputEnded_) return std::nullopt;
    if (OverTime()) KillFor(ProcessEnd::How::OverTime);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd watched{output_, POLLIN, 0};
    // Woken at least once a second to watch the time limit.
    const int ready = poll(&watched, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) {
      outputEnded_ = true;
      return std::nullopt;
    }
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(output_, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) {
      outputEnded_ = true;
      continue;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

ProcessEnd LimitedProcess::Wait() {
  if (ended_) return end_;
  // The output ends when the child does (or closes it): read it away so the child never blocks
  // on a full pipe, watching the time limit.
  while (!outputEnded_) (void)ReadLine(1000);
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t got = wait4(pid_, &status, WNOHANG, &usage);
    if (got == pid_) break;
    if (got < 0 && errno != EINTR) break;
    if (OverTime()) KillFor(ProcessEnd::How::OverTime);
    usleep(20000);
  }
  ended_ = true;
  end_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  end_.peakMemoryBytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
  if (WIFEXITED(status)) {
    end_.how = ProcessEnd::How::Exited;
    end_.exitCode = WEXITSTATUS(status);
  } else {
    end_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    end_.how = killedFor_ && end_.signal == SIGKILL ? *killedFor_ : ProcessEnd::How::Signalled;
    // The processor-time limit ends it with SIGXCPU, or SIGKILL at the hard limit.
    const double cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (end_.signal == SIGXCPU ||
        (!killedFor_ && end_.signal == SIGKILL && seconds_ > 0 && cpuSeconds >= seconds_))
      end_.how = ProcessEnd::How::OverTime;
  }
  return end_;
}

std::string FolderOfCodeAt(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
  std::string file = info.dli_fname;
  // The executable itself is named as it was started; its true place is in /proc.
  if (file.find('/') == std::string::npos) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    file.assign(path, static_cast<std::size_t>(n));
  }
  const auto slash = file.find_last_of('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

}  // namespace platform
