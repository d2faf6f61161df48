#pragma once
// The channel record of channel files of version 401: 17724 bytes with 8-bit texts. It exists only
// in old files; reading such a file converts each record into a PrintChannel and keeps the old
// records in a table of their own, from which the driver-settings conversion takes the printer
// name and the old settings block.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "kernel/RecordFields.h"

struct LegacyPrintChannel {
  AnsiField<256> InputFolder;
  AnsiField<256> ArchiveFolder;
  AnsiField<128> PrinterName;
  // StartSequence up to the first four bytes of ActiveToHour, laid out as in PrintChannel from
  // offset 1408 on.
  std::array<uint8_t, 306> SequencesToHours;
  std::array<uint8_t, 3> Unused;
  AnsiField<64> TextNote;
  // PdfViaBitmap, WatermarkEnabled, WatermarkStretchH, WatermarkStretchV, PdfNoFit.
  std::array<uint8_t, 5> Flags;
  std::array<uint8_t, 318> Reserved;
  Int32Field DriverSettingsSize;
  // An 8-bit (ANSI) driver settings block, of which DriverSettingsSize bytes are valid.
  std::array<uint8_t, 16384> DriverSettings;

  static constexpr std::size_t kSize = 17724;
  static constexpr std::size_t kDriverSettingsCapacity = 16384;
  // Where the copied blocks land in the current record.
  static constexpr std::size_t kSequencesToHoursTarget = 1408;
  static constexpr std::size_t kFlagsTarget = 1717;

  static LegacyPrintChannel Zero() {
    LegacyPrintChannel c;
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    return c;
  }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }
};

static_assert(std::is_trivially_copyable_v<LegacyPrintChannel>);
static_assert(std::is_standard_layout_v<LegacyPrintChannel>);
static_assert(alignof(LegacyPrintChannel) == 1);
static_assert(sizeof(LegacyPrintChannel) == LegacyPrintChannel::kSize);
static_assert(offsetof(LegacyPrintChannel, InputFolder) == 0);
static_assert(offsetof(LegacyPrintChannel, ArchiveFolder) == 256);
static_assert(offsetof(LegacyPrintChannel, PrinterName) == 512);
static_assert(offsetof(LegacyPrintChannel, SequencesToHours) == 640);
static_assert(offsetof(LegacyPrintChannel, Unused) == 946);
static_assert(offsetof(LegacyPrintChannel, TextNote) == 949);
static_assert(offsetof(LegacyPrintChannel, Flags) == 1013);
static_assert(offsetof(LegacyPrintChannel, Reserved) == 1018);
static_assert(offsetof(LegacyPrintChannel, DriverSettingsSize) == 1336);
static_assert(offsetof(LegacyPrintChannel, DriverSettings) == 1340);

// The old records of the channel file last read, at the indexes of their converted records.
// Empty unless that file was of version 401; then it has room for the count + 1 records.
class LegacyChannelTable {
 public:
  // Replaces the table by count + 1 zero-filled records (at least one).
  void Reset(int count) {
    std::size_t n = count > 0 ? static_cast<std::size_t>(count) + 1 : 1;
    records_.assign(n, LegacyPrintChannel::Zero());
  }
  void Release() { records_.clear(); }
  std::size_t Capacity() const { return records_.size(); }

  // Bounds-checked access.
  LegacyPrintChannel& operator[](std::size_t index) { return records_.at(index); }
  const LegacyPrintChannel& operator[](std::size_t index) const { return records_.at(index); }

 private:
  std::vector<LegacyPrintChannel> records_;
};
