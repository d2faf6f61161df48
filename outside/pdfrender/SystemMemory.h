#pragma once
// Memory taken from the system in whole pages and given back to it as soon as it is released,
// never kept by the C library's allocator for later (BlockAllocator.h and PageBuffer.h say why).
// Each system maps it its own way: posix/ and windows/ hold the two implementations.
#include <cstddef>

namespace pdfrender {

// size bytes, zero-filled; nullptr when the system has none (or the process's limit is reached).
void* MapMemory(std::size_t size);
// Gives back a block MapMemory returned, with the size it was asked for.
void UnmapMemory(void* block, std::size_t size);

}  // namespace pdfrender
