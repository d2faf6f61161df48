#include "platform/StripChecksum.h"

#include <libdeflate.h>

#include <cstdio>

namespace platform {

std::string StripChecksumText(const void* data, std::size_t size) {
  char text[48];
  std::snprintf(text, sizeof text, "Spoolwatch strip CRC-32 %08x",
                static_cast<unsigned>(libdeflate_crc32(0, data, size)));
  return text;
}

bool StripMatchesChecksum(const std::string& description, const void* data, std::size_t size) {
  return description == StripChecksumText(data, size);
}

}  // namespace platform
