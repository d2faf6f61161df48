#pragma once
// Whether a picture's Flate data decodes to exactly its rows, checksum included, before the data
// goes into a print document unread.
#include <string>

#include "canvas/PdfImageSplicer.h"

namespace platform {

// Empty when the data is sound, else what is wrong with it. Decodes into memory of the picture's
// size that goes back to the system at once; libdeflate does it in a third of zlib's time.
std::string FlateDamage(const FlateImage& image);

}  // namespace platform
