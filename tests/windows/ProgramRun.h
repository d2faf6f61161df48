#pragma once
// Runs a program built beside the test program to its end and collects what it wrote to standard
// output, as the kernel reads its helper.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct ProgramRun {
  bool started = false;
  DWORD exitCode = 0;
  std::vector<std::string> lines;  // standard output, one entry a line, without line ends
};

// Runs `program` (a name beside the test program) with the arguments, each quoted. With
// memoryLimit > 0 the process runs in a job object that limits its committed memory to as many
// bytes. Reads until the program's output ends, then waits at most two minutes for its end; a
// program still running then is ended and counted as exit code 259 (STILL_ACTIVE).
ProgramRun RunBeside(const std::wstring& program, const std::vector<std::wstring>& arguments,
                     uint64_t memoryLimit = 0);
