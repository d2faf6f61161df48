#pragma once
// The holder program (Win32Holder.cpp) started beside the test, holding a mutex or a file until
// this object ends it.
#include <windows.h>

#include <string>

#include "TestPaths.h"

class HolderProcess {
 public:
  // what: "mutex" or "write"; target: the mutex's name or the file's path. Returns once the holder
  // holds it; fails the test when it does not.
  HolderProcess(const std::wstring& what, const std::wstring& target);
  ~HolderProcess();
  HolderProcess(const HolderProcess&) = delete;
  HolderProcess& operator=(const HolderProcess&) = delete;

  bool Holding() const { return holding_; }
  // Ends the holder and waits until it is gone.
  void End();

 private:
  // The constructor's work; a function of its own, as GoogleTest's assertions return.
  void Start(const std::wstring& what, const std::wstring& target);

  PROCESS_INFORMATION process_{};
  bool holding_ = false;
};
