#pragma once
// The one part of the image reader each system does its own way: a page of a TIFF file, read
// from the file (a long multi-page file is never held in memory).
#include <cstdint>
#include <string>

#include "platform/ImageReader.h"

namespace platform {

// Loads page params.ImageIndex of the TIFF file into `into`, sets params.DpiX/DpiY from the
// page's resolution (0 when the file gives none) and gives the file's page count. The file is read
// from params.ReadFrom when that is set, the path then naming it in messages.
Result<int> LoadTiffFilePage(const std::string& path, ImageReader::ReadParams& params, Bitmap& into,
                             int64_t maxPixels);

}  // namespace platform
