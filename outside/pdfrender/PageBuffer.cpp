/*
 * Reserve reuses the mapped block while it is large enough, else unmaps it and maps a bigger one;
 * Release unmaps it and zeroes both fields.
 */
#include "PageBuffer.h"

#include "SystemMemory.h"

namespace pdfrender {

uint8_t* PageBuffer::Reserve(std::size_t size) {
  if (size <= capacity_) return data_;
  Release();
  void* mapped = MapMemory(size);
  // On failure the buffer is left empty with capacity zero, because Release has already run.
  if (!mapped) return nullptr;
  data_ = static_cast<uint8_t*>(mapped);
  capacity_ = size;
  return data_;
}

void PageBuffer::Release() {
  if (data_) UnmapMemory(data_, capacity_);
  data_ = nullptr;
  capacity_ = 0;
}

}  // namespace pdfrender
