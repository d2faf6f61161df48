#include "platform/LimitedProcess.h"

#include <io.h>

#include <memory>
#include <thread>
#include <vector>

#include "platform/ScopeExit.h"
#include "system/Win32.h"

// The child runs in a job object of its own: the system bounds its committed memory and its user
// time, and kills it when the job's last handle closes, so that it ends with this process
// however that ends. The wall-clock limit is the parent's, as on Linux.
namespace platform {

namespace {

HANDLE Raw(std::intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}

std::intptr_t Keep(win32::Handle& h) {
  return reinterpret_cast<std::intptr_t>(h.Release());
}

// One argument as the C runtime splits a command line again: quoted, with the backslashes before
// a quote doubled.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

Result<win32::Handle> LimitedJob(const ProcessLimits& limits) {
  win32::Handle job(CreateJobObjectW(nullptr, nullptr));
  if (!job.Valid()) return win32::LastError("Creating a job object");
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
  info.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
  if (limits.memoryBytes > 0) {
    info.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    info.ProcessMemoryLimit = static_cast<SIZE_T>(limits.memoryBytes);
  }
  if (limits.seconds > 0) {
    info.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_TIME;
    info.BasicLimitInformation.PerProcessUserTimeLimit.QuadPart =
        static_cast<LONGLONG>(limits.seconds) * 10'000'000;
  }
  if (!SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &info, sizeof info))
    return win32::LastError("Setting the job object's limits");
  return job;
}

}  // namespace

Result<std::string> LimitedProcess::InputPath(const File& input) {
  // The child reaches the file by its name: open in this process without delete sharing, it can
  // be neither renamed nor replaced until the child is done.
  return input.PathToItself();
}

Result<std::unique_ptr<LimitedProcess>> LimitedProcess::Start(
    const std::string& program, const std::vector<std::string>& arguments,
    const ProcessLimits& limits, const File* input) {
  if (input && !input->IsOpen()) return Error{ErrorCode::Other, 0, "cannot start " + program};
  Result<win32::Handle> job = LimitedJob(limits);
  if (!job) return job.error();
  // The job's messages (a process over its memory limit) arrive at a port of its own.
  win32::Handle port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association{job->Get(), port.Get()};
  if (!port.Valid() ||
      !SetInformationJobObject(job->Get(), JobObjectAssociateCompletionPortInformation,
                               &association, sizeof association))
    port.Reset(nullptr);

  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherited, 0)) return win32::LastError("Making a pipe");
  win32::Handle reader(readEnd), writer(writeEnd);
  SetHandleInformation(reader.Get(), HANDLE_FLAG_INHERIT, 0);
  // Its standard input: the file given, else nothing.
  HANDLE inputCopy = nullptr;
  if (input && !DuplicateHandle(GetCurrentProcess(),
                                reinterpret_cast<HANDLE>(_get_osfhandle(input->Descriptor())),
                                GetCurrentProcess(), &inputCopy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return win32::LastError("Handing its input to " + program);
  win32::Handle nul(input ? inputCopy
                          : CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherited, OPEN_EXISTING, 0, nullptr));

  // The child inherits its standard handles and nothing else the program holds open, as the
  // other descriptors are closed on Linux.
  HANDLE errorCopy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_ERROR_HANDLE), GetCurrentProcess(),
                       &errorCopy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    errorCopy = nullptr;  // no standard error (a service): the child has none either
  win32::Handle errors(errorCopy);
  std::vector<HANDLE> handed{nul.Get(), writer.Get()};
  if (errors.Valid()) handed.push_back(errors.Get());
  SIZE_T listSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<BYTE> listBuffer(listSize);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
  if (!InitializeProcThreadAttributeList(list, 1, 0, &listSize))
    return win32::LastError("Preparing the start of " + program);
  ScopeExit listHeld([list] { DeleteProcThreadAttributeList(list); });
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed.data(),
                                 handed.size() * sizeof(HANDLE), nullptr, nullptr))
    return win32::LastError("Preparing the start of " + program);

  std::wstring commandLine = Quoted(win32::Wide(program));
  for (const std::string& argument : arguments) commandLine += L" " + Quoted(win32::Wide(argument));
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nul.Get();
  startup.StartupInfo.hStdOutput = writer.Get();
  startup.StartupInfo.hStdError = errors.Get();
  startup.lpAttributeList = list;
  PROCESS_INFORMATION started{};
  // Suspended until it is in its job, so that not one instruction runs without the limits.
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                      nullptr, &startup.StartupInfo, &started))
    return win32::LastError("Starting " + program);
  win32::Handle process(started.hProcess), thread(started.hThread);
  if (!AssignProcessToJobObject(job->Get(), process.Get())) {
    const Error error = win32::LastError("Limiting " + program);
    TerminateProcess(process.Get(), 1);
    return error;
  }
  ResumeThread(thread.Get());
  writer.Reset(nullptr);

  std::unique_ptr<LimitedProcess> child(new LimitedProcess());
  child->pid_ = static_cast<int>(started.dwProcessId);
  child->process_ = Keep(process);
  child->job_ = Keep(*job);
  child->jobPort_ = Keep(port);
  child->pipe_ = Keep(reader);
  child->seconds_ = limits.seconds;
  child->started_ = std::chrono::steady_clock::now();
  return child;
}

LimitedProcess::~LimitedProcess() {
  if (!ended_ && process_ != 0) {
    Stop();
    (void)Wait();
  }
  for (std::intptr_t h : {pipe_, jobPort_, process_, job_})
    if (h != 0) CloseHandle(Raw(h));
}

void LimitedProcess::KillFor(ProcessEnd::How how) {
  if (ended_ || job_ == 0) return;
  if (!killedFor_) killedFor_ = how;
  // The whole job: a helper's own children go with it.
  TerminateJobObject(Raw(job_), ERROR_PROCESS_ABORTED);
}

std::optional<std::string> LimitedProcess::ReadLine(int waitMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    if (std::optional<std::string> line = TakePendingLine()) return line;
    if (outputEnded_) return std::nullopt;
    if (OverTime()) KillFor(ProcessEnd::How::OverTime);
    // An anonymous pipe cannot be waited on: it is looked at every few milliseconds.
    DWORD available = 0;
    if (!PeekNamedPipe(Raw(pipe_), nullptr, 0, nullptr, &available, nullptr)) {
      outputEnded_ = true;  // broken: the child and every holder of the write end are gone
      continue;
    }
    if (available == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(Raw(pipe_), buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) ||
        got == 0) {
      outputEnded_ = true;
      continue;
    }
    pending_.append(buffer, got);
  }
}

namespace {

// Whether the job told of a process over its memory limit.
bool HitMemoryLimit(HANDLE port) {
  if (port == nullptr) return false;
  DWORD message = 0;
  ULONG_PTR key = 0;
  OVERLAPPED* detail = nullptr;
  bool hit = false;
  while (GetQueuedCompletionStatus(port, &message, &key, &detail, 0))
    if (message == JOB_OBJECT_MSG_PROCESS_MEMORY_LIMIT) hit = true;
  return hit;
}

}  // namespace

ProcessEnd LimitedProcess::Wait() {
  if (ended_) return end_;
  // Read the output away so the child never blocks on a full pipe, watching the time limit.
  while (!outputEnded_) (void)ReadLine(1000);
  while (WaitForSingleObject(Raw(process_), 20) == WAIT_TIMEOUT)
    if (OverTime()) KillFor(ProcessEnd::How::OverTime);
  ended_ = true;
  end_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
  if (QueryInformationJobObject(Raw(job_), JobObjectExtendedLimitInformation, &info, sizeof info,
                                nullptr))
    end_.peakMemoryBytes = info.PeakProcessMemoryUsed;
  DWORD code = 0;
  GetExitCodeProcess(Raw(process_), &code);
  const bool overMemory = HitMemoryLimit(Raw(jobPort_));
  if (killedFor_) {
    end_.how = *killedFor_;
  } else if (overMemory || code >= 0xC0000000u) {
    // Ended by an exception (an allocation the memory limit refused, most often): the
    // exception's code stands where Linux names the signal.
    end_.how = ProcessEnd::How::Signalled;
    end_.signal = static_cast<int>(code);
  } else {
    end_.how = ProcessEnd::How::Exited;
    end_.exitCode = static_cast<int>(code);
  }
  return end_;
}

std::string FolderOfCodeAt(const void* address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module))
    return {};
  wchar_t path[MAX_PATH * 4];
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH * 4);
  if (n == 0 || n >= MAX_PATH * 4) return {};
  const std::string file = win32::Narrow(std::wstring_view(path, n));
  const auto cut = file.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : file.substr(0, cut + 1);
}

}  // namespace platform
