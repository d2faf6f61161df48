/*
 * Built only from the byte-array fields of RecordFields.h, so the struct has alignment 1 and no
 * padding, and the static_asserts below pin every offset. Zero gives a blank record, and Bytes
 * exposes the image for reading and writing whole records. The version-401 conversion copies 306
 * bytes of an old record to offset 1408 and 5 flag bytes to offset 1717, so the fields between
 * those offsets must keep their order and sizes.
 */
#pragma once
// One print channel: a plain record of 18428 bytes whose byte image is both the in-memory and the
// on-disk form (one record of the channel file). Copy it whole; never reorder its fields.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "kernel/RecordFields.h"

struct PrintChannel {
  Utf16Field<256> InputFolder;
  Utf16Field<256> ArchiveFolder;
  Utf16Field<64> TextNote;
  Utf16Field<128> PrinterName;
  AnsiField<128> StartSequence;
  AnsiField<128> StopSequence;
  Int32Field Copies;
  Int32Field ScanInterval;
  Int32Field ScanCountdown;
  Int32Field BorderDots;
  uint8_t FitToPage;
  uint8_t ForceLandscape;
  uint8_t ForcePortrait;
  uint8_t NeverScale;
  uint8_t MoveAfterPrint;
  uint8_t DeleteAfterPrint;
  uint8_t Active;
  uint8_t Reserved1;
  Int32Field PrinterDpiX;
  Int32Field PrinterDpiY;
  Int32Field PageWidthMm;
  Int32Field PageHeightMm;
  AnsiField<6> ActiveFromHour;
  AnsiField<6> ActiveToHour;
  // At 1716, between the two copied blocks, this byte and the last two bytes of ActiveToHour are
  // never filled by the legacy copy.
  char TextNotePosition;
  uint8_t PdfViaBitmap;
  uint8_t WatermarkEnabled;
  uint8_t WatermarkStretchH;
  uint8_t WatermarkStretchV;
  uint8_t PdfNoFit;
  std::array<uint8_t, 318> Reserved2;
  Int32Field DriverSettingsSize;
  // 2044 + 16384 = 18428, so this block ends exactly at kSize.
  std::array<uint8_t, 16384> DriverSettings;

  static constexpr std::size_t kSize = 18428;
  static constexpr std::size_t kDriverSettingsCapacity = 16384;
  // The most copies a channel prints of a file (the window's limit); a record asking for more
  // prints this many.
  static constexpr int32_t kMaxCopies = 100;

  // A record of all zero bytes.
  static PrintChannel Zero() {
    PrintChannel c;
    // Zeroes every byte, so each text field reads as empty and each Int32Field as 0.
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    return c;
  }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(this); }
};

static_assert(std::is_trivially_copyable_v<PrintChannel>);
static_assert(std::is_standard_layout_v<PrintChannel>);
// Alignment 1 with standard layout makes the object's bytes exactly the field bytes, which is what
// lets Bytes stand for the stored record.
static_assert(alignof(PrintChannel) == 1);
static_assert(sizeof(PrintChannel) == PrintChannel::kSize);
static_assert(offsetof(PrintChannel, InputFolder) == 0);
static_assert(offsetof(PrintChannel, ArchiveFolder) == 512);
static_assert(offsetof(PrintChannel, TextNote) == 1024);
static_assert(offsetof(PrintChannel, PrinterName) == 1152);
// The 306-byte legacy copy starts here and ends at 1714. It spans StartSequence, StopSequence, the
// four counters, the eight flag bytes, the dpi and page sizes, ActiveFromHour and the first four
// bytes of ActiveToHour.
static_assert(offsetof(PrintChannel, StartSequence) == 1408);
static_assert(offsetof(PrintChannel, StopSequence) == 1536);
static_assert(offsetof(PrintChannel, Copies) == 1664);
static_assert(offsetof(PrintChannel, ScanInterval) == 1668);
static_assert(offsetof(PrintChannel, ScanCountdown) == 1672);
static_assert(offsetof(PrintChannel, BorderDots) == 1676);
static_assert(offsetof(PrintChannel, FitToPage) == 1680);
static_assert(offsetof(PrintChannel, ForceLandscape) == 1681);
static_assert(offsetof(PrintChannel, ForcePortrait) == 1682);
static_assert(offsetof(PrintChannel, NeverScale) == 1683);
static_assert(offsetof(PrintChannel, MoveAfterPrint) == 1684);
static_assert(offsetof(PrintChannel, DeleteAfterPrint) == 1685);
static_assert(offsetof(PrintChannel, Active) == 1686);
static_assert(offsetof(PrintChannel, Reserved1) == 1687);
static_assert(offsetof(PrintChannel, PrinterDpiX) == 1688);
static_assert(offsetof(PrintChannel, PrinterDpiY) == 1692);
static_assert(offsetof(PrintChannel, PageWidthMm) == 1696);
static_assert(offsetof(PrintChannel, PageHeightMm) == 1700);
static_assert(offsetof(PrintChannel, ActiveFromHour) == 1704);
static_assert(offsetof(PrintChannel, ActiveToHour) == 1710);
static_assert(offsetof(PrintChannel, TextNotePosition) == 1716);
// These five flags, up to PdfNoFit, take the old record's Flags bytes in this order.
static_assert(offsetof(PrintChannel, PdfViaBitmap) == 1717);
static_assert(offsetof(PrintChannel, WatermarkEnabled) == 1718);
static_assert(offsetof(PrintChannel, WatermarkStretchH) == 1719);
static_assert(offsetof(PrintChannel, WatermarkStretchV) == 1720);
static_assert(offsetof(PrintChannel, PdfNoFit) == 1721);
static_assert(offsetof(PrintChannel, Reserved2) == 1722);
static_assert(offsetof(PrintChannel, DriverSettingsSize) == 2040);
static_assert(offsetof(PrintChannel, DriverSettings) == 2044);
