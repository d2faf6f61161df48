#include "BlockAllocator.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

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

BlockAllocator::BlockAllocator()
    : functions_{this, &BlockAllocator::Allocate, &BlockAllocator::Reallocate,
                 &BlockAllocator::Release} {}

void* BlockAllocator::Allocate(void*, std::size_t size) {
  Header* header = nullptr;
  if (size >= kLarge) {
    void* mapped = mmap(nullptr, sizeof(Header) + size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    header = static_cast<Header*>(mapped);
  } else {
    header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!header) return nullptr;
  }
  header->size = size;
  return header + 1;
}

void* BlockAllocator::Reallocate(void* self, void* block, std::size_t size) {
  if (!block) return Allocate(self, size);
  Header* header = HeaderOf(block);
  if (header->size < kLarge && size < kLarge) {
    auto* grown = static_cast<Header*>(std::realloc(header, sizeof(Header) + size));
    if (!grown) return nullptr;
    grown->size = size;
    return grown + 1;
  }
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
    munmap(header, sizeof(Header) + header->size);
  } else {
    std::free(header);
  }
}

}  // namespace pdfrender
