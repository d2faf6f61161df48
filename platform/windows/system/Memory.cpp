#include "platform/Memory.h"

#include "system/Win32.h"

namespace platform {

namespace {

// HeapOptimizeResources (Windows 8.1) and its argument, which mingw-w64's headers lack.
constexpr auto kHeapOptimizeResources = static_cast<HEAP_INFORMATION_CLASS>(3);
struct OptimizeResources {
  DWORD version = 1;
  DWORD flags = 0;
};

}  // namespace

// The heap hands blocks above its own threshold (half a megabyte) straight back to the system;
// what stays below it is decommitted as soon as it is free when the heap is asked to save
// resources. A system that does not know the option keeps its default.
void ReturnLargeBlocksAtOnce() {
  OptimizeResources info;
  HeapSetInformation(nullptr, kHeapOptimizeResources, &info, sizeof info);
}

}  // namespace platform
