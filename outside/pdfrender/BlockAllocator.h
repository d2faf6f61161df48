#pragma once
// MuPDF's memory. Large blocks (decoded and scaled images, group pixmaps: page-sized) are mapped
// from the system and returned to it as soon as they are freed. Through malloc they would land in
// the render threads' arenas once malloc's threshold had adapted to them, and their freed space
// would stay with the process: the footprint would grow with the pages instead of staying at what
// is in use.
#include <mupdf/fitz.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace pdfrender {

class BlockAllocator {
 public:
  BlockAllocator();
  BlockAllocator(const BlockAllocator&) = delete;
  BlockAllocator& operator=(const BlockAllocator&) = delete;

  // For fz_new_context; must outlive every context that uses it.
  fz_alloc_context* Functions() { return &functions_; }
  // Allocations that failed for good. MuPDF asks again after freeing cached objects, and passes
  // over a picture or font it could not decode: a page drawn meanwhile lacks it.
  uint64_t Failures() const { return failures_.load(std::memory_order_relaxed); }

 private:
  static void* Allocate(void* self, std::size_t size);
  static void* Reallocate(void* self, void* block, std::size_t size);
  static void Release(void* self, void* block);

  void Failed(std::size_t size);
  void Succeeded(std::size_t size);

  fz_alloc_context functions_;
  std::atomic<uint64_t> failures_{0};
  // The size of the last failed request: the same request granted after all was no failure.
  std::atomic<std::size_t> lastFailedSize_{0};
};

}  // namespace pdfrender
