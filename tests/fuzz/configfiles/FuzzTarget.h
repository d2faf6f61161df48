#pragma once
// What each fuzz target provides: the libFuzzer entry point and a few well-formed inputs that the
// deterministic driver mutates (libFuzzer finds its own).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size);
std::vector<std::string> FuzzSeeds();

// Stops the run with a message when a property of the parser does not hold.
[[noreturn]] void FuzzFailure(const char* what);
inline void FuzzCheck(bool ok, const char* what) {
  if (!ok) FuzzFailure(what);
}
