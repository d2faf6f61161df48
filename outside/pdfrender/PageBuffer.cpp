#include "PageBuffer.h"

#include <sys/mman.h>

namespace pdfrender {

uint8_t* PageBuffer::Reserve(std::size_t size) {
  if (size <= capacity_) return data_;
  Release();
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  data_ = static_cast<uint8_t*>(mapped);
  capacity_ = size;
  return data_;
}

void PageBuffer::Release() {
  if (data_) munmap(data_, capacity_);
  data_ = nullptr;
  capacity_ = 0;
}

}  // namespace pdfrender
