/*
 * Reads, writes and converts DEVMODE settings blocks held as little-endian bytes, either in the
 * wide form with UTF-16 names or in the narrow form with code-page names. Layout turns each
 * DEVMODEW offset into the offset of the same field in the chosen form, and the Get, Put, GetName
 * and PutName helpers read and write through it with vector::at, so an offset past the end throws
 * instead of reading stray memory. ReadDevMode accepts a block only when its size fields match
 * exactly. WriteDevMode fills the public fields except the display fields. ConvertDevMode reads in
 * one form, copies the display bytes, writes in the other form and appends the driver's extra
 * bytes.
 */
#include "platform/DevMode.h"

#include "platform/Text.h"

namespace platform {
namespace {

// Offsets of DEVMODEW: dmDeviceName 0 (32 characters), dmSpecVersion 64, dmDriverVersion 66,
// dmSize 68, dmDriverExtra 70, dmFields 72, the 13 short fields from dmOrientation to dmCollate
// 76..101, dmFormName 102 (32 characters), display fields 166..219. In DEVMODEA the names take 32
// bytes each.
constexpr std::size_t kNameChars = 32;

struct Layout {
  std::size_t nameBytes;  // 64 wide, 32 narrow
  // Where a field at `wideOffset` in DEVMODEW lies in this form: fields between the two names
  // move by one name's difference, fields after dmFormName by two.
  std::size_t Fixed(std::size_t wideOffset) const {
    // For the narrow form shrink is 64 - 32 = 32, so dmSize at wide 68 lies at 36, dmFormName at
    // wide 102 lies at 70, and the display fields at wide 166 lie at 102; for the wide form shrink
    // is 0 and every offset stays.
    std::size_t shrink = kNameChars * 2 - nameBytes;
    if (wideOffset < 64) return wideOffset;
    return wideOffset - (wideOffset >= 166 ? 2 * shrink : shrink);
  }
};

Layout LayoutOf(SettingsForm form) {
  return Layout{form == SettingsForm::Wide ? kNameChars * 2 : kNameChars};
}

uint16_t Get16(const std::vector<uint8_t>& b, std::size_t at) {
  // Bytes are little-endian: 0x34 at `at` and 0x12 after it give 0x1234.
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
uint32_t Get32(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<uint32_t>(Get16(b, at)) | (static_cast<uint32_t>(Get16(b, at + 2)) << 16);
}
void Put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v & 0xFF);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v & 0xFFFF));
  Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

std::string GetName(const std::vector<uint8_t>& b, std::size_t at, SettingsForm form) {
  if (form == SettingsForm::Wide) {
    std::u16string text;
    for (std::size_t i = 0; i < kNameChars; ++i) {
      // Reading stops at the first NUL or after 32 characters, so a name that fills the field
      // without a terminator is still bounded.
      auto c = static_cast<char16_t>(Get16(b, at + 2 * i));
      if (c == 0) break;
      text += c;
    }
    return Utf16ToUtf8(text);
  }
  std::string text;
  for (std::size_t i = 0; i < kNameChars && b.at(at + i) != 0; ++i)
    text += static_cast<char>(b.at(at + i));
  return CodePageToUtf8(text);
}

void PutName(std::vector<uint8_t>& b, std::size_t at, SettingsForm form, const std::string& name) {
  if (form == SettingsForm::Wide) {
    std::u16string text = Utf8ToUtf16(name);
    for (std::size_t i = 0; i < kNameChars; ++i)
      Put16(b, at + 2 * i, i < kNameChars - 1 && i < text.size() ? text[i] : 0);
    return;
  }
  std::string text = Utf8ToCodePage(name);
  // Names are cut by bytes of the code page here, and by UTF-16 units in the wide form.
  for (std::size_t i = 0; i < kNameChars; ++i)
    b.at(at + i) = i < kNameChars - 1 && i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

}  // namespace

std::optional<DevModeFields> ReadDevMode(const std::vector<uint8_t>& block, SettingsForm form) {
  const std::size_t publicSize = DevModePublicSize(form);
  // Too short a block is rejected before any field is read.
  if (block.size() < publicSize) return std::nullopt;
  Layout l = LayoutOf(form);
  DevModeFields f;
  f.deviceName = GetName(block, 0, form);
  f.specVersion = Get16(block, l.Fixed(64));
  f.driverVersion = Get16(block, l.Fixed(66));
  f.size = Get16(block, l.Fixed(68));
  f.driverExtra = Get16(block, l.Fixed(70));
  // dmSize must equal this form's public size exactly, and dmSize plus dmDriverExtra must be the
  // whole block, so the driver's bytes lie directly after the public part.
  if (f.size != publicSize || f.size + std::size_t{f.driverExtra} != block.size())
    return std::nullopt;
  f.fields = Get32(block, l.Fixed(72));
  // Thirteen shorts in DEVMODE order, at wide offsets 76, 78 and so on up to 100.
  int16_t* shorts[] = {&f.orientation, &f.paperSize,     &f.paperLength,  &f.paperWidth, &f.scale,
                       &f.copies,      &f.defaultSource, &f.printQuality, &f.color,      &f.duplex,
                       &f.yResolution, &f.ttOption,      &f.collate};
  for (std::size_t i = 0; i < std::size(shorts); ++i)
    *shorts[i] = static_cast<int16_t>(Get16(block, l.Fixed(76 + 2 * i)));
  f.formName = GetName(block, l.Fixed(102), form);
  return f;
}

void WriteDevMode(const DevModeFields& f, SettingsForm form, std::vector<uint8_t>& block) {
  const std::size_t publicSize = DevModePublicSize(form);
  // A short block grows with zeros but is never shrunk, so bytes beyond the public part, and the
  // display fields this function does not write, keep what they held.
  if (block.size() < publicSize) block.resize(publicSize, 0);
  Layout l = LayoutOf(form);
  PutName(block, 0, form, f.deviceName);
  Put16(block, l.Fixed(64), f.specVersion);
  Put16(block, l.Fixed(66), f.driverVersion);
  Put16(block, l.Fixed(68), f.size);
  Put16(block, l.Fixed(70), f.driverExtra);
  Put32(block, l.Fixed(72), f.fields);
  const int16_t shorts[] = {f.orientation, f.paperSize,     f.paperLength,  f.paperWidth, f.scale,
                            f.copies,      f.defaultSource, f.printQuality, f.color,      f.duplex,
                            f.yResolution, f.ttOption,      f.collate};
  for (std::size_t i = 0; i < std::size(shorts); ++i)
    Put16(block, l.Fixed(76 + 2 * i), static_cast<uint16_t>(shorts[i]));
  PutName(block, l.Fixed(102), form, f.formName);
}

std::optional<std::vector<uint8_t>> ConvertDevMode(const std::vector<uint8_t>& block,
                                                   SettingsForm from, SettingsForm to) {
  auto fields = ReadDevMode(block, from);
  if (!fields) return std::nullopt;
  const std::size_t fromSize = DevModePublicSize(from);
  const std::size_t toSize = DevModePublicSize(to);
  std::vector<uint8_t> out(toSize, 0);
  // The display fields after dmFormName keep their bytes.
  std::size_t tailFrom = LayoutOf(from).Fixed(166);
  std::size_t tailTo = LayoutOf(to).Fixed(166);
  for (std::size_t i = 0; tailFrom + i < fromSize; ++i) out.at(tailTo + i) = block.at(tailFrom + i);
  // The new size makes the result pass ReadDevMode's size check in the target form; driverExtra is
  // carried over unchanged.
  fields->size = static_cast<uint16_t>(toSize);
  WriteDevMode(*fields, to, out);
  // The driver's private bytes follow the new public part unchanged.
  out.insert(out.end(), block.begin() + static_cast<std::ptrdiff_t>(fromSize), block.end());
  return out;
}

}  // namespace platform
