#pragma once
// The one conversion of a length in millimetres into printer dots, shared by the bitmap path's
// page layout and the setup window's page figures.
#include <cstdint>

// The largest length in dots the layout works with. Values from a channel file or a picture's
// header may be anything: every quantity is computed in 64 bits and held within this bound, so
// sums of two of them still fit 32 bits.
inline constexpr int32_t kMaxDots = 1 << 29;

// Dots of a length in millimetres: dpi x mm x 10 / 254, as if multiplied first, then divided,
// truncating; a result beyond kMaxDots either way is held there.
int32_t DotsOf(int32_t dpi, int32_t millimetres);
