#pragma once
// The files of a named lock: the lock file itself, and beside it the knock another start leaves
// for the holder (its name plus this suffix).
namespace platform {

inline constexpr char kKnockSuffix[] = ".knock";

}  // namespace platform
