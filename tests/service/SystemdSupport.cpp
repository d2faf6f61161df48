/*
 * Gives the service tests their tools outside gtest: a guard that tells whether the run is inside
 * the harness's systemd, a fork-and-exec runner that can capture a tool's output, a polling wait
 * with a deadline, and readers for the program's log. UnitActiveState is built on RunTool.
 * FindLine searches the vector that LogLines returns, so a test reads the log once and then looks
 * for several lines in order by passing the previous index plus one as `from`.
 */
#include "SystemdSupport.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/ServiceManager.h"
#include "platform/Text.h"

bool InsideTestSystemd() {
  // The harness marks the command it runs; systemd must also be up in there.
  const char* mark = std::getenv("SPOOLWATCH_TEST_SYSTEMD");
  // Both are required: the variable set to exactly "1", and a running service manager. Any other
  // value, such as "true", counts as outside.
  return mark != nullptr && std::string(mark) == "1" && platform::ServiceManagerRuns();
}

int RunTool(const std::vector<std::string>& args, std::string* output) {
  int pipeFds[2] = {-1, -1};
  // The pipe exists only when output is wanted. O_CLOEXEC closes the child's original pipe
  // descriptors at exec, leaving only the copies on 1 and 2, so the parent's read ends once the
  // program and anything it started close them.
  if (output && pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (output) {
      dup2(pipeFds[1], 1);
      dup2(pipeFds[1], 2);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Reached only when exec fails. 127 is the usual exit status for a command that could not be
    // run.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (output) {
    // The parent closes its own write end first; otherwise read would never see end of file.
    close(pipeFds[1]);
    output->clear();
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output->append(buffer, n);
    close(pipeFds[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, as the header states. Any normal exit gives its status, 0
  // to 255.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    // One more check after the deadline, so a condition that became true during the last sleep
    // still counts as met.
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::vector<std::string> LogLines(const std::filesystem::path& logFile) {
  std::ifstream in(logFile, std::ios::binary);
  if (!in) return {};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string text;
  // Starts at byte 2, skipping a two-byte mark at the start of the file, then joins little-endian
  // pairs. Bytes 0x41 0x00 give 0x41 | (0x00 << 8), which is u'A'. An odd last byte is dropped.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
  }
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    // Lines end in CRLF. A last piece without one is still kept, and a trailing CRLF adds no empty
    // line because start then equals the size.
    std::size_t end = text.find(u"\r\n", start);
    if (end == std::u16string::npos) end = text.size();
    lines.push_back(platform::Utf16ToUtf8(text.substr(start, end - start)));
    start = end + 2;
  }
  return lines;
}

int FindLine(const std::vector<std::string>& lines, const std::string& text, int from) {
  for (int i = from; i < static_cast<int>(lines.size()); ++i) {
    const std::string& line = lines[i];
    // A suffix match, because the log lines still carry their time stamp in front: "12:00 Service
    // started" matches "Service started".
    if (line.size() >= text.size() &&
        line.compare(line.size() - text.size(), text.size(), text) == 0) {
      return i;
    }
  }
  return -1;
}

std::string UnitActiveState(const std::string& unit) {
  std::string out;
  // The exit status is ignored, since is-active also fails for an inactive unit yet still prints
  // its state. The trailing newline is trimmed so callers can compare with "active".
  RunTool({"systemctl", "is-active", unit}, &out);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string ThisExecutable() {
  std::error_code ec;
  // On failure ec is set and the path is empty, so the result is "".
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}
