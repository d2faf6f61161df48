#pragma once
// The record kept beside a held copy, so that its jobs are followed again after a restart: one
// small text file per copy, "key=value" lines, names percent-encoded where they hold control
// characters. Keys a reader does not know are passed over, so records of older and newer
// versions stay readable.
#include <cstddef>
#include <optional>
#include <string>

#include "kernel/HeldPrintFile.h"

// A record is a few hundred bytes; one larger than this is damaged and is not read whole.
inline constexpr std::size_t kMaxHeldCopyRecordSize = 64 * 1024;

// Where the copy was on its way to in "Failed" and the line that tells why, written into the
// record before the copy moves: a stop between the move and its line then still tells it.
struct FailedMove {
  std::string destination;  // UTF-8 path
  std::u16string line;      // the log line, without "; the file was kept as …"
  bool operator==(const FailedMove&) const = default;
};

struct HeldCopyRecord {
  HeldPrintFile file;  // copyPath stays empty
  std::optional<FailedMove> failedMove;
};

std::string FormatHeldCopyRecord(const HeldCopyRecord& record);

// Nothing when the text is no complete record. A record without job identities (written before
// they were kept) gets empty ones.
std::optional<HeldCopyRecord> ParseHeldCopyRecord(const std::string& text);
