/*
 * Computes checksum texts for page strips and reads strips back from their files. The text wraps a
 * CRC-32 started from 0. StreamStrip reads the strip at its offset in pieces of at most 1 MiB,
 * folds each piece into the CRC and hands it to the caller, then compares the text only at the
 * end. ReadStrip collects the pieces into one string.
 */
#include "platform/StripChecksum.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "imaging/Crc32.h"
#include "platform/Files.h"

namespace platform {
namespace {

std::string ChecksumText(uint32_t crc) {
  char text[48];
  // The CRC is printed as eight zero-padded lowercase hex digits, so the whole text must match
  // byte for byte.
  std::snprintf(text, sizeof text, "Spoolwatch strip CRC-32 %08x", static_cast<unsigned>(crc));
  return text;
}

}  // namespace

std::string StripChecksumText(const void* data, std::size_t size) {
  return ChecksumText(Crc32(0, data, size));
}

Result<void> StreamStrip(const StripInFile& strip,
                         const std::function<bool(const char* data, std::size_t size)>& piece) {
  Result<File> file = File::Open(strip.path, File::Mode::Read);
  if (!file) {
    const int e = file.error().systemCode;
    return SystemError(e, "the page data in " + strip.path + " cannot be read: " + ErrorText(e));
  }
  std::vector<char> buffer(std::size_t{1} << 20);
  uint32_t crc = 0;
  for (std::uint64_t done = 0; done < strip.size;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), strip.size - done));
    const Result<std::size_t> got = file.value().ReadAt(buffer.data(), want, strip.offset + done);
    if (!got) {
      const int e = got.error().systemCode;
      return SystemError(e, "the page data in " + strip.path + " ends early: " + ErrorText(e));
    }
    // A read of 0 bytes before `size` is reached means the file is shorter than the record says;
    // without this check the loop would never end.
    if (got.value() == 0) {
      return Error{ErrorCode::Damaged, 0, "the page data in " + strip.path + " ends early"};
    }
    crc = Crc32(crc, buffer.data(), got.value());
    // When the callback returns false, reading stops with Refused and empty text, and the checksum
    // is not compared.
    if (!piece(buffer.data(), got.value())) return Error{ErrorCode::Refused, 0, {}};
    done += got.value();
  }
  // A mismatch is only known after every piece has been delivered, so callers must be ready to
  // discard what they already received.
  if (ChecksumText(crc) != strip.checksum) {
    return Error{ErrorCode::Damaged, 0,
                 "a page in " + strip.path + " is damaged: its data does not match its checksum"};
  }
  return {};
}

Result<std::string> ReadStrip(const StripInFile& strip) {
  std::string data;
  Result<void> read = StreamStrip(strip, [&data](const char* piece, std::size_t size) {
    data.append(piece, size);
    return true;
  });
  // On any failure the partly gathered data is dropped.
  if (!read) return read.error();
  return data;
}

}  // namespace platform
