/*
 * Implements MuPDF's allocator callbacks. Every block carries a 16-byte header holding its
 * requested size. Blocks of 1 MiB or more are mapped from the system and the others come from
 * malloc, and the stored size later picks the matching way to free or resize. A failure count is
 * kept, and a success for the same size as the last failure takes one back.
 */
#include "BlockAllocator.h"

#include <cstdlib>
#include <cstring>

#include "SystemMemory.h"

namespace pdfrender {

namespace {

constexpr std::size_t kLarge = 1u << 20;

// Every block starts with its size; 16 bytes keep the caller's alignment.
struct alignas(16) Header {
  std::size_t size;
};

Header* HeaderOf(void* block) {
  return static_cast<Header*>(block) - 1;
}

}  // namespace

// fz_alloc_context holds the user pointer and the three callbacks, and MuPDF passes this pointer
// back to them as self.
BlockAllocator::BlockAllocator()
    : functions_{this, &BlockAllocator::Allocate, &BlockAllocator::Reallocate,
                 &BlockAllocator::Release} {}

void BlockAllocator::Failed(std::size_t size) {
  failures_.fetch_add(1, std::memory_order_relaxed);
  lastFailedSize_.store(size, std::memory_order_relaxed);
}

void BlockAllocator::Succeeded(std::size_t size) {
  std::size_t failed = size;
  // Example: a 5 MiB request fails, so failures becomes 1; MuPDF frees cached objects and asks for
  // 5 MiB again. The exchange matches, and failures returns to 0.
  if (lastFailedSize_.compare_exchange_strong(failed, 0, std::memory_order_relaxed))
    failures_.fetch_sub(1, std::memory_order_relaxed);
}

void* BlockAllocator::Allocate(void* self, std::size_t size) {
  auto* allocator = static_cast<BlockAllocator*>(self);
  Header* header = nullptr;
  if (size >= kLarge) {
    header = static_cast<Header*>(MapMemory(sizeof(Header) + size));
  } else {
    header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
  }
  if (!header) {
    allocator->Failed(size);
    return nullptr;
  }
  allocator->Succeeded(size);
  header->size = size;
  return header + 1;
}

void* BlockAllocator::Reallocate(void* self, void* block, std::size_t size) {
  if (!block) return Allocate(self, size);
  Header* header = HeaderOf(block);
  if (header->size < kLarge && size < kLarge) {
    auto* grown = static_cast<Header*>(std::realloc(header, sizeof(Header) + size));
    if (!grown) {
      static_cast<BlockAllocator*>(self)->Failed(size);
      return nullptr;
    }
    static_cast<BlockAllocator*>(self)->Succeeded(size);
    grown->size = size;
    return grown + 1;
  }
  // A block that is already mapped, or that would cross the 1 MiB line, is moved. The new block
  // receives the smaller of the two sizes, and on failure the old block is left untouched.
  void* moved = Allocate(self, size);
  if (!moved) return nullptr;
  std::memcpy(moved, block, header->size < size ? header->size : size);
  Release(self, block);
  return moved;
}

void BlockAllocator::Release(void*, void* block) {
  if (!block) return;
  Header* header = HeaderOf(block);
  if (header->size >= kLarge) {
    UnmapMemory(header, sizeof(Header) + header->size);
  } else {
    std::free(header);
  }
}

}  // namespace pdfrender
