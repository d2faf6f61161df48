/*
 * Starts a program from the test program's folder with its standard output on a pipe, optionally
 * inside a job object that caps its memory. It reads the pipe until the child's write end closes,
 * then waits for the child to end and splits the output into lines. Closer releases each handle on
 * every return path, and any failure before the child runs returns a ProgramRun with started
 * false.
 */
#include "ProgramRun.h"

#include "TestPaths.h"

namespace {

struct Closer {
  HANDLE h = nullptr;
  // A handle that is null or INVALID_HANDLE_VALUE counts as nothing to close.
  ~Closer() {
    if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      // Both CRLF and LF endings give the same lines. A last line without a newline is kept, but
      // empty text after the final newline is not, so "a\r\nb" gives {"a","b"} and "a\n" gives
      // {"a"}.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

ProgramRun RunBeside(const std::wstring& program, const std::vector<std::wstring>& arguments,
                     uint64_t memoryLimit) {
  ProgramRun run;
  std::wstring command = L"\"" + BesideThisProgram(program) + L"\"";
  for (const std::wstring& argument : arguments) command += L" \"" + argument + L"\"";

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Closer readEnd;
  Closer writeEnd;
  if (!CreatePipe(&readEnd.h, &writeEnd.h, &inherit, 0)) return run;
  // Both ends are created inheritable; clearing the flag on the read end passes only the write end
  // to the child.
  SetHandleInformation(readEnd.h, HANDLE_FLAG_INHERIT, 0);

  Closer job;
  if (memoryLimit > 0) {
    job.h = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_PROCESS_MEMORY | JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    limits.ProcessMemoryLimit = static_cast<SIZE_T>(memoryLimit);
    if (!job.h ||
        !SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits))
      return run;
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd.h;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job, so that none of its allocations escapes the limit.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &process))
    return run;
  Closer processHandle{process.hProcess};
  Closer threadHandle{process.hThread};
  // A child that cannot be put in the job is ended before it ever runs, and started stays false.
  if (job.h && !AssignProcessToJobObject(job.h, process.hProcess)) {
    TerminateProcess(process.hProcess, 1);
    return run;
  }
  ResumeThread(process.hThread);
  run.started = true;
  // Only the child holds the write end now: reading ends when it does.
  CloseHandle(writeEnd.h);
  writeEnd.h = nullptr;

  std::string output;
  char buffer[4096];
  DWORD got = 0;
  // Reading stops when ReadFile fails or returns zero bytes, which is what happens once the write
  // end is closed.
  while (ReadFile(readEnd.h, buffer, sizeof buffer, &got, nullptr) && got > 0)
    output.append(buffer, got);
  if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, STILL_ACTIVE);
    // The second wait makes sure the exit code is read only after the terminated process has
    // ended.
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  run.lines = SplitLines(output);
  return run;
}
