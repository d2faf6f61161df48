/*
 * Hands out private anonymous read-write pages and gives them back to the system.
 */
#include "SystemMemory.h"

#include <sys/mman.h>

namespace pdfrender {

void* MapMemory(std::size_t size) {
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // A failed mmap is reported as null, not MAP_FAILED.
  return mapped == MAP_FAILED ? nullptr : mapped;
}

void UnmapMemory(void* block, std::size_t size) {
  munmap(block, size);
}

}  // namespace pdfrender
