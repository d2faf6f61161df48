#include "SystemMemory.h"

#include <windows.h>

namespace pdfrender {

// Reserved and committed at once: a commit beyond the job object's memory limit fails here, where
// the caller counts it, instead of later on first touch.
void* MapMemory(std::size_t size) {
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void UnmapMemory(void* block, std::size_t) {
  // MEM_RELEASE frees the whole reservation and wants the size 0.
  VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace pdfrender
