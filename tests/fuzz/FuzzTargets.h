#pragma once
// One fuzz target per decoder: decodes arbitrary bytes, which may fail with an error result only.
#include <cstddef>
#include <cstdint>

namespace fuzz {
void Bmp(const uint8_t* data, std::size_t size);
void Jpeg(const uint8_t* data, std::size_t size);
void Gif(const uint8_t* data, std::size_t size);
void Tiff(const uint8_t* data, std::size_t size);
void RawG3(const uint8_t* data, std::size_t size);
}  // namespace fuzz
