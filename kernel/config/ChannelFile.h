#pragma once
// The channel file "Spoolwatcher.apc": a 69-byte text header followed by the channel records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class C_Kernel;

namespace channelfile {

inline constexpr char kFileName[] = "Spoolwatcher.apc";
inline constexpr std::size_t kHeaderSize = 69;
inline constexpr std::size_t kVersionOffset = 47;
inline constexpr std::size_t kCountOffset = 60;
inline constexpr int32_t kCurrentVersion = 408;
inline constexpr int32_t kLegacyVersion = 401;
// The header holds the count in four digits.
inline constexpr int32_t kMaxChannels = 9999;

// The header for a number of records (0 to kMaxChannels).
std::string FormatHeader(int32_t count);

struct Header {
  int32_t version = 0;
  int32_t count = 0;
};
// The two numbers of a header: each an optional sign and the decimal digits after it, read up to
// the first other character or the end of the header; no digits read as 0. Numbers too large for
// any channel file read as a value above kMaxChannels. A header shorter than 69 bytes is read as
// far as it goes.
Header ParseHeader(std::string_view header);

// The channel-file part of ReadSettings; true when the file was converted from version 401.
bool Read(C_Kernel& kernel, bool onlyIfChanged);

}  // namespace channelfile
