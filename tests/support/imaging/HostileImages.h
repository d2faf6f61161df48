#pragma once
// Small picture files whose headers claim pictures far beyond what a print server may decode:
// the hostile documents the document limits are tested with, by the scanning loop's tests and by
// the security suite of the installed service.
#include <cstdint>
#include <filesystem>
#include <string>

namespace fixtures {

// A progressive JPEG of a tiny picture whose frame header then claims 45000 x 45000 pixels;
// empty when libjpeg wrote no progressive frame header.
std::string HugeProgressiveJpeg();

// Raw two-dimensional G3 fax data 16384 pixels wide: a white first line, then lines coded as
// "like the one above" in one bit each.
std::string WideRawG3(int lines);

// A G4 TIFF of rows 30 million pixels wide, each row coded as "like the one above" in one bit;
// false when it could not be written whole.
bool WriteWideG4Tiff(const std::filesystem::path& path, uint32_t rows);

}  // namespace fixtures
