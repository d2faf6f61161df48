// zlib's CRC-32: the Windows flavour links zlib for Flate pictures already.
#include "imaging/Crc32.h"

#include <zlib.h>

#include <algorithm>

namespace platform {

uint32_t Crc32(uint32_t crc, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const Bytef*>(data);
  // zlib counts in 32 bits: larger pieces go in parts.
  while (size > 0) {
    const std::size_t part = std::min<std::size_t>(size, 1u << 30);
    crc = static_cast<uint32_t>(crc32(crc, bytes, static_cast<uInt>(part)));
    bytes += part;
    size -= part;
  }
  return crc;
}

}  // namespace platform
