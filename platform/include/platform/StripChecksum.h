#pragma once
// The checksum the HQ engine's pages carry in their TIFF ImageDescription: the CRC-32 of the
// page's one strip as it was written. The print path, reading its own intermediate file, so knows
// a page is whole without decoding it; files from elsewhere are decoded to be checked.
#include <cstddef>
#include <functional>
#include <string>

#include "platform/Bitmap.h"
#include "platform/Result.h"

namespace platform {

// The description text for a strip.
std::string StripChecksumText(const void* data, std::size_t size);

// Reads a strip left in its file a piece at a time, handing each piece to `piece`. Fails when the
// file cannot be read, when the strip does not match its checksum (Damaged; known only after the
// last piece), or when `piece` refuses one (Refused, without a text: the refusal is its own).
Result<void> StreamStrip(const StripInFile& strip,
                         const std::function<bool(const char* data, std::size_t size)>& piece);

// The whole strip, checked against its checksum.
Result<std::string> ReadStrip(const StripInFile& strip);

}  // namespace platform
