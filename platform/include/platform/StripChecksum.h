#pragma once
// The checksum the HQ engine's pages carry in their TIFF ImageDescription: the CRC-32 of the
// page's one strip as it was written. The print path, reading its own intermediate file, so knows
// a page is whole without decoding it; files from elsewhere are decoded to be checked.
#include <cstddef>
#include <string>

namespace platform {

// The description text for a strip.
std::string StripChecksumText(const void* data, std::size_t size);

// True when the description names this strip's checksum.
bool StripMatchesChecksum(const std::string& description, const void* data, std::size_t size);

}  // namespace platform
