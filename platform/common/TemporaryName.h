#pragma once
// The names of files still being written, before they are renamed onto their final names: one
// pattern on every system, so that the scanning passes over them wherever they lie.
#include <string>

namespace platform {

inline constexpr char kTemporaryPrefix[] = ".spoolwatch-";
inline constexpr char kTemporarySuffix[] = ".part";

}  // namespace platform
