#pragma once
// CRC-32 (the zlib polynomial) continued over more data: each system computes it with the
// fastest library it has, and all give the same value.
#include <cstddef>
#include <cstdint>

namespace platform {

uint32_t Crc32(uint32_t crc, const void* data, std::size_t size);

}  // namespace platform
