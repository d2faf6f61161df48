/*
 * Works out a CRC-32 of a strip's bytes with libdeflate and turns it into a fixed label followed
 * by eight hex digits. StreamStrip reads the strip's byte range from its file in pieces and passes
 * each piece to a callback while it updates the CRC. It compares the label with the strip's stored
 * checksum text only after the last piece. So a callback has already been given every piece of a
 * damaged strip before false comes back. ReadStrip gathers the pieces into one string and throws
 * ImageError on any failure.
 */
#include "platform/StripChecksum.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/Files.h"

namespace platform {
namespace {

std::string ChecksumText(uint32_t crc) {
  char text[48];
  // %08x pads with zeros, so a CRC of 0x1a2b ends in "00001a2b".
  std::snprintf(text, sizeof text, "Spoolwatch strip CRC-32 %08x", static_cast<unsigned>(crc));
  return text;
}

}  // namespace

std::string StripChecksumText(const void* data, std::size_t size) {
  // A starting CRC of 0 means this gives the same text as StreamStrip's running CRC over the same
  // bytes.
  return ChecksumText(libdeflate_crc32(0, data, size));
}

bool StreamStrip(const StripInFile& strip,
                 const std::function<bool(const char* data, std::size_t size)>& piece,
                 std::string& error) {
  File file = File::Open(strip.path, File::Mode::Read);
  if (!file.IsOpen()) {
    error = "the page data in " + strip.path + " cannot be read: " + ErrorText(file.LastError());
    return false;
  }
  std::vector<char> buffer(std::size_t{1} << 20);
  uint32_t crc = 0;
  // Each read is at most 1 MiB: a 2.5 MiB strip takes reads of 1, 1 and 0.5 MiB. A size of zero
  // reads nothing and is checked against the CRC of no bytes.
  for (std::uint64_t done = 0; done < strip.size;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), strip.size - done));
    const std::ptrdiff_t got = file.ReadAt(buffer.data(), want, strip.offset + done);
    // Zero means the file ended before strip.size bytes were read; only a negative result adds the
    // system error.
    if (got <= 0) {
      error = "the page data in " + strip.path + " ends early" +
              (got < 0 ? ": " + ErrorText(file.LastError()) : std::string());
      return false;
    }
    crc = libdeflate_crc32(crc, buffer.data(), static_cast<std::size_t>(got));
    // A callback that returns false stops the read and leaves error as it was.
    if (!piece(buffer.data(), static_cast<std::size_t>(got))) return false;
    done += static_cast<std::uint64_t>(got);
  }
  if (ChecksumText(crc) != strip.checksum) {
    error = "a page in " + strip.path + " is damaged: its data does not match its checksum";
    return false;
  }
  return true;
}

std::string ReadStrip(const StripInFile& strip) {
  std::string data;
  std::string error;
  if (!StreamStrip(
          strip,
          [&data](const char* piece, std::size_t size) {
            data.append(piece, size);
            return true;
          },
          error)) {
    throw ImageError(error);
  }
  return data;
}

}  // namespace platform
