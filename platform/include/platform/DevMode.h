#pragma once
// The public part of a printer settings block, laid out as Windows lays out DEVMODEW (220 bytes,
// UTF-16 names of 32 characters) or DEVMODEA (156 bytes, 8-bit names of 32 bytes). The block
// continues with dmDriverExtra bytes of driver-private data; its size is dmSize + dmDriverExtra.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// DEVMODEW (UTF-16 names) or DEVMODEA (names in the locale's code page).
enum class SettingsForm { Wide, Narrow };

inline constexpr std::size_t kDevModeWideSize = 220;
inline constexpr std::size_t kDevModeNarrowSize = 156;
inline constexpr std::size_t DevModePublicSize(SettingsForm form) {
  return form == SettingsForm::Wide ? kDevModeWideSize : kDevModeNarrowSize;
}

// dmFields bits and the values the spooler uses.
inline constexpr uint32_t kDmOrientation = 0x00000001, kDmPaperSize = 0x00000002,
                          kDmPaperLength = 0x00000004, kDmPaperWidth = 0x00000008,
                          kDmCopies = 0x00000100, kDmPrintQuality = 0x00000400,
                          kDmColor = 0x00000800, kDmDuplex = 0x00001000,
                          kDmYResolution = 0x00002000, kDmFormName = 0x00010000;
inline constexpr int16_t kDmOrientPortrait = 1, kDmOrientLandscape = 2;
inline constexpr int16_t kDmColorMonochrome = 1, kDmColorColor = 2;
inline constexpr int16_t kDmDuplexSimplex = 1, kDmDuplexVertical = 2, kDmDuplexHorizontal = 3;
inline constexpr int16_t kDmPaperUser = 256;
inline constexpr uint16_t kDmSpecVersion = 0x0401;

// The fields of the public part that carry printer settings (the display fields stay zero).
struct DevModeFields {
  std::string deviceName;  // UTF-8; at most 31 characters are stored
  uint16_t specVersion = kDmSpecVersion;
  uint16_t driverVersion = 0;
  uint16_t size = 0;         // dmSize
  uint16_t driverExtra = 0;  // dmDriverExtra
  uint32_t fields = 0;       // dmFields
  int16_t orientation = 0;
  int16_t paperSize = 0;
  int16_t paperLength = 0;  // tenths of a millimetre
  int16_t paperWidth = 0;   // tenths of a millimetre
  int16_t scale = 0;
  int16_t copies = 0;
  int16_t defaultSource = 0;
  int16_t printQuality = 0;  // x resolution in dpi
  int16_t color = 0;
  int16_t duplex = 0;
  int16_t yResolution = 0;
  int16_t ttOption = 0;
  int16_t collate = 0;
  std::string formName;  // UTF-8; at most 31 characters are stored

  bool operator==(const DevModeFields&) const = default;
};

// Reads the public part of a block; empty when the block is shorter than the public part of its
// form, its dmSize is not that size or dmSize + dmDriverExtra is not the block's size.
std::optional<DevModeFields> ReadDevMode(const std::vector<uint8_t>& block, SettingsForm form);

// Writes the public part into the first DevModePublicSize(form) bytes of `block` (grown when
// shorter); the bytes after it are kept.
void WriteDevMode(const DevModeFields& fields, SettingsForm form, std::vector<uint8_t>& block);

// The same block in the other form: the public part re-encoded, the private part unchanged.
std::optional<std::vector<uint8_t>> ConvertDevMode(const std::vector<uint8_t>& block,
                                                   SettingsForm from, SettingsForm to);

}  // namespace platform
