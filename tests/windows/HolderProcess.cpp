/*
 * Starts the holder program beside the test with a mode, a target and a fresh event name, then
 * waits until the holder sets that event or exits. Start records the outcome in holding_. End,
 * which the destructor also runs, terminates the holder, waits for it and closes its handles.
 */
#include "HolderProcess.h"

#include <gtest/gtest.h>

HolderProcess::HolderProcess(const std::wstring& what, const std::wstring& target) {
  Start(what, target);
}

void HolderProcess::Start(const std::wstring& what, const std::wstring& target) {
  // The process id and tick count give each holder an event name that no earlier run has set.
  const std::wstring readyName = L"spoolwatch-test-ready-" +
                                 std::to_wstring(GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(GetTickCount64());
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, readyName.c_str());
  ASSERT_NE(ready, nullptr);
  std::wstring command = L"\"" + BesideThisProgram(WideOf(WIN32_HOLDER_EXE)) + L"\" " + what +
                         L" \"" + target + L"\" " + readyName;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  const bool started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &process_);
  if (!started) {
    CloseHandle(ready);
    FAIL() << "the holder did not start: error " << GetLastError();
  }
  // Either the holder holds it and says so, or it ends having failed.
  HANDLE waits[2] = {ready, process_.hProcess};
  // A timeout or the holder's exit leaves holding_ false, which fails the assertion below.
  const DWORD which = WaitForMultipleObjects(2, waits, FALSE, 30000);
  CloseHandle(ready);
  holding_ = which == WAIT_OBJECT_0;
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  ASSERT_TRUE(holding_) << "the holder does not hold it (exit code " << code << ")";
}

void HolderProcess::End() {
  if (!process_.hProcess) return;
  TerminateProcess(process_.hProcess, 0);
  WaitForSingleObject(process_.hProcess, 30000);
  CloseHandle(process_.hProcess);
  CloseHandle(process_.hThread);
  // Clearing process_ makes the destructor's End return at once after an explicit End.
  process_ = {};
}

HolderProcess::~HolderProcess() {
  End();
}
