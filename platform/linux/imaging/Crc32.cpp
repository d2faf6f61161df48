// libdeflate's CRC-32 uses the processor's carry-less multiplication: the HQ engine's pages are
// checked at memory speed.
#include "imaging/Crc32.h"

#include <libdeflate.h>

namespace platform {

uint32_t Crc32(uint32_t crc, const void* data, std::size_t size) {
  return libdeflate_crc32(crc, data, size);
}

}  // namespace platform
