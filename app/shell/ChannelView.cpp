/*
 * Turns a PrintChannel into named values and renders them. ChannelFields decodes the record once
 * into a list of ChannelField entries named like the edit options. ChannelText and ChannelJson
 * only format that list, so the text and the JSON carry the same fields in the same order.
 * ChannelRow reads the record directly for the one-line list.
 */
#include "shell/ChannelView.h"

#include <cstdlib>

#include "platform/Text.h"
#include "shell/JsonText.h"
#include "shell/ShownText.h"

namespace {

std::string Utf8(std::u16string_view text) {
  return platform::Utf16ToUtf8(text);
}

// atoi reads leading digits only, so a stored hour holding no number shows as 0.
int Hour(const std::string& text) {
  return std::atoi(text.c_str());
}

std::string ValueText(const ChannelField& field) {
  if (const auto* text = std::get_if<std::string>(&field.value)) return Shown(*text);
  if (const auto* number = std::get_if<int>(&field.value)) return std::to_string(*number);
  return std::get<bool>(field.value) ? "yes" : "no";
}

// Texts become JSON string literals, numbers decimal, booleans JSON true or false.
std::string ValueJson(const ChannelField& field) {
  if (const auto* text = std::get_if<std::string>(&field.value)) return JsonString(*text);
  if (const auto* number = std::get_if<int>(&field.value)) return std::to_string(*number);
  return std::get<bool>(field.value) ? "true" : "false";
}

}  // namespace

// Each flag is compared with 1, so any other byte reads as false, and pdf-fit inverts PdfNoFit. A
// note position outside A to F shows as an empty text, and driver-settings is "special" whenever
// DriverSettingsSize is above zero.
std::vector<ChannelField> ChannelFields(const PrintChannel& c, int id) {
  const char position = c.TextNotePosition;
  return {
      {"id", id},
      {"folder", Utf8(c.InputFolder.Get())},
      {"printer", Utf8(c.PrinterName.Get())},
      // Only the value 1 makes a channel scanned.
      {"active", c.Active == 1},
      {"copies", c.Copies.Get()},
      {"interval", c.ScanInterval.Get()},
      {"active-from", Hour(c.ActiveFromHour.Get())},
      {"active-to", Hour(c.ActiveToHour.Get())},
      {"after-print", std::string(c.MoveAfterPrint == 1 ? "move" : "delete")},
      {"archive", Utf8(c.ArchiveFolder.Get())},
      {"start-sequence", platform::CodePageToUtf8(c.StartSequence.Get())},
      {"stop-sequence", platform::CodePageToUtf8(c.StopSequence.Get())},
      {"border", c.BorderDots.Get()},
      {"fit-to-page", c.FitToPage == 1},
      {"landscape", c.ForceLandscape == 1},
      {"portrait", c.ForcePortrait == 1},
      {"never-scale", c.NeverScale == 1},
      {"page-width-mm", c.PageWidthMm.Get()},
      {"page-height-mm", c.PageHeightMm.Get()},
      {"dpi-x", c.PrinterDpiX.Get()},
      {"dpi-y", c.PrinterDpiY.Get()},
      {"text-note", Utf8(c.TextNote.Get())},
      {"note-position", position >= 'A' && position <= 'F' ? std::string(1, position) : ""},
      {"watermark", c.WatermarkEnabled == 1},
      {"watermark-stretch-h", c.WatermarkStretchH == 1},
      {"watermark-stretch-v", c.WatermarkStretchV == 1},
      {"pdf-via-bitmap", c.PdfViaBitmap == 1},
      {"pdf-fit", c.PdfNoFit == 0},
      {"driver-settings", std::string(c.DriverSettingsSize.Get() > 0 ? "special" : "default")},
  };
}

std::string ChannelText(const std::vector<ChannelField>& fields) {
  std::string text;
  for (const ChannelField& f : fields) text += f.name + ": " + ValueText(f) + "\n";
  return text;
}

std::string ChannelJson(const std::vector<ChannelField>& fields) {
  std::string json = "{";
  for (const ChannelField& f : fields) {
    // A size above 1 means something already follows the opening brace, so every entry but the
    // first is preceded by a comma.
    if (json.size() > 1) json += ",";
    json += JsonString(f.name) + ":" + ValueJson(f);
  }
  return json + "}";
}

std::string ChannelRow(const PrintChannel& c, int id) {
  return std::to_string(id) + (c.Active == 1 ? "  active    " : "  inactive  ") +
         Shown(c.InputFolder.Get()) + " -> " + Shown(c.PrinterName.Get());
}
