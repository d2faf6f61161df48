#pragma once
// A page-sized buffer of a render thread, reused from page to page and grown when a page needs
// more. It is mapped from the system, not taken from malloc: freed, it goes back to the system at
// once instead of staying in a thread's arena after the conversion, so the process's footprint
// between jobs is what is in use.
#include <cstddef>
#include <cstdint>

namespace pdfrender {

class PageBuffer {
 public:
  PageBuffer() = default;
  ~PageBuffer() { Release(); }
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  // At least size bytes (their content is not kept when it grows); nullptr when there is no
  // memory.
  uint8_t* Reserve(std::size_t size);
  uint8_t* Data() { return data_; }
  std::size_t Capacity() const { return capacity_; }
  void Release();

 private:
  uint8_t* data_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace pdfrender
