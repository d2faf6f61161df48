// The render core's memory on Windows: large blocks mapped from the system (VirtualAlloc) and
// given back at once, small ones from the C library; an allocation the system refuses is counted,
// which fails the page that was being drawn instead of printing it without a picture.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "BlockAllocator.h"
#include "PageBuffer.h"

namespace {

// More than a 64-bit Windows process can address.
constexpr std::size_t kImpossible = std::size_t{1} << 47;

TEST(MappedMemory, LargeAndSmallBlocksKeepTheirContentThroughGrowing) {
  pdfrender::BlockAllocator allocator;
  fz_alloc_context* functions = allocator.Functions();
  for (const std::size_t size : {std::size_t{100}, std::size_t{3} << 20}) {
    auto* block = static_cast<unsigned char*>(functions->malloc(functions->user, size));
    ASSERT_NE(block, nullptr) << size;
    for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<unsigned char>(i * 31);
    // Across the threshold between the C library and mapped blocks.
    auto* grown = static_cast<unsigned char*>(functions->realloc(functions->user, block, size * 4));
    ASSERT_NE(grown, nullptr) << size;
    bool kept = true;
    for (std::size_t i = 0; i < size; ++i) kept &= grown[i] == static_cast<unsigned char>(i * 31);
    EXPECT_TRUE(kept) << size;
    std::memset(grown + size, 0x5A, size * 3);  // the new part is writable
    functions->free(functions->user, grown);
  }
  EXPECT_EQ(allocator.Failures(), 0u);
}

TEST(MappedMemory, RefusedAllocationsAreCountedAndLeaveTheBlockWhole) {
  pdfrender::BlockAllocator allocator;
  fz_alloc_context* functions = allocator.Functions();
  EXPECT_EQ(functions->malloc(functions->user, kImpossible), nullptr);
  EXPECT_EQ(allocator.Failures(), 1u);

  auto* block = static_cast<unsigned char*>(functions->malloc(functions->user, 2u << 20));
  ASSERT_NE(block, nullptr);
  block[0] = 7;
  block[(2u << 20) - 1] = 9;
  EXPECT_EQ(functions->realloc(functions->user, block, kImpossible), nullptr);
  EXPECT_EQ(allocator.Failures(), 2u);
  EXPECT_EQ(block[0], 7);
  EXPECT_EQ(block[(2u << 20) - 1], 9);
  functions->free(functions->user, block);
}

TEST(MappedMemory, PageBufferGrowsAndReportsWhenTheSystemRefuses) {
  pdfrender::PageBuffer buffer;
  uint8_t* first = buffer.Reserve(5u << 20);
  ASSERT_NE(first, nullptr);
  first[(5u << 20) - 1] = 1;
  // A smaller request keeps the buffer it has.
  EXPECT_EQ(buffer.Reserve(1u << 20), first);
  uint8_t* larger = buffer.Reserve(40u << 20);
  ASSERT_NE(larger, nullptr);
  EXPECT_GE(buffer.Capacity(), 40u << 20);
  std::memset(larger, 0xFF, 40u << 20);
  EXPECT_EQ(buffer.Reserve(kImpossible), nullptr);
  EXPECT_EQ(buffer.Capacity(), 0u);
  // Both buffers went back to the system, not to an allocator that keeps them.
  for (const uint8_t* released : {first, larger}) {
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_NE(VirtualQuery(released, &info, sizeof info), 0u);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_FREE));
  }
}

}  // namespace
