/*
 * Applies a print dialog's choices to a settings block. It reads the block in wide form and
 * overlays orientation, paper, duplex, colour, copies and resolution. It routes each driver option
 * either to one of those values or, through SetPrivateValue, to the block's private values. A
 * field is changed only if the block flags it. An unreadable block comes back unchanged with
 * {"settings"}. In other cases the caller gets the choices that could not be taken, as
 * "keyword=value" or "paper …" texts.
 */
#include "platform/PrintChoices.h"

#include <cups/cups.h>

#include <cstdio>
#include <optional>

#include "spooler/DevModeOptions.h"
#include "spooler/SpoolerSettings.h"

namespace platform {
namespace {

// The IPP media keyword of a standard paper given by driver name or keyword, else by size; empty
// for a custom size, which no queue takes as its default.
std::string MediaKeyword(const std::string& name, int width, int length) {
  pwg_media_t* pwg = nullptr;
  if (!name.empty()) {
    pwg = pwgMediaForPPD(name.c_str());
    if (!pwg) pwg = pwgMediaForPWG(name.c_str());
  }
  // pwgMediaForSize takes hundredths of a millimetre, so a size given in tenths is scaled: 2100 x
  // 2970 becomes 21000 x 29700.
  if (!pwg && width > 0 && length > 0) pwg = pwgMediaForSize(width * 10, length * 10);
  // A match whose PWG name begins with "custom_" counts as no match.
  if (!pwg || std::string(pwg->pwg).rfind("custom_", 0) == 0) return {};
  return pwg->pwg;
}

// "600dpi" or "600x300dpi".
std::optional<std::pair<int, int>> ParseResolution(const std::string& text) {
  int x = 0, y = 0;
  char unit[4] = {};
  // The two-number form is tried first. "600x300dpi" gives three fields. "600dpi" gives only one
  // in the first scan, then two in the second, and y copies x.
  if (std::sscanf(text.c_str(), "%dx%d%3s", &x, &y, unit) == 3 ||
      (std::sscanf(text.c_str(), "%d%3s", &x, unit) == 2 && (y = x) > 0)) {
    // The 32767 cap keeps both values within the int16_t fields they are written to.
    if (std::string(unit) == "dpi" && x > 0 && y > 0 && x <= 32767 && y <= 32767)
      return std::make_pair(x, y);
  }
  return std::nullopt;
}

// A colour model choice of a driver ("RGB", "Gray", "KGray" …) or an IPP colour mode; monochrome
// by the names drivers give their grey models.
int16_t ColorOf(const std::string& choice) {
  std::string lower;
  // Lowercases ASCII letters only.
  for (char c : choice) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // "KGray" becomes "kgray", which holds "gray" and so counts as monochrome; "RGB" holds none of
  // these words and counts as colour.
  for (const char* grey : {"gray", "grey", "mono", "black"})
    if (lower.find(grey) != std::string::npos) return kDmColorMonochrome;
  return kDmColorColor;
}

}  // namespace

std::vector<std::string> ApplyPrintChoices(const PrintChoices& choices,
                                           std::vector<uint8_t>& block) {
  std::vector<std::string> notTaken;
  std::optional<DevModeFields> f = ReadDevMode(block, SettingsForm::Wide);
  if (!f) return {"settings"};
  // Private values and the final write go into this copy; block is replaced only at the end.
  std::vector<uint8_t> result = block;
  auto has = [&](uint32_t bit) { return (f->fields & bit) != 0; };

  if (choices.orientation != 0 && has(kDmOrientation)) f->orientation = choices.orientation;
  std::string paperName = choices.paperName;
  int paperWidth = choices.paperWidth, paperLength = choices.paperLength;
  int16_t duplex = choices.duplex;
  int16_t color = choices.color;
  int dpiX = 0, dpiY = 0;
  for (const auto& [keyword, value] : choices.options) {
    // A named page size replaces any width and length given, so the name decides the paper.
    if (keyword == "PageSize" || keyword == "PageRegion" || keyword == "media") {
      paperName = value;
      paperWidth = paperLength = 0;
    } else if (keyword == "Duplex" || keyword == "sides") {
      if (auto d = spooler::DuplexOf(value)) {
        duplex = *d;
      } else {
        notTaken.push_back(keyword + "=" + value);
      }
    } else if (keyword == "Resolution" || keyword == "printer-resolution") {
      if (auto r = ParseResolution(value)) {
        dpiX = r->first;
        dpiY = r->second;
      } else {
        notTaken.push_back(keyword + "=" + value);
      }
    } else if (keyword == "print-color-mode") {
      color = ColorOf(value);
    } else if (!spooler::SetPrivateValue(result, keyword, value)) {
      notTaken.push_back(keyword + "=" + value);
    } else if (keyword == "ColorModel") {
      // The queue's colour mode default follows its driver's colour model.
      color = ColorOf(value);
    }
  }
  if ((!paperName.empty() || paperWidth > 0) && has(kDmPaperSize)) {
    const std::string keyword = MediaKeyword(paperName, paperWidth, paperLength);
    if (keyword.empty()) {
      notTaken.push_back("paper " + (paperName.empty() ? std::to_string(paperWidth) + "x" +
                                                             std::to_string(paperLength)
                                                       : paperName));
    } else {
      spooler::SetPaperFields(*f, keyword);
    }
  }
  // Zero means the choice was not made, and the block keeps its own value.
  if (duplex != 0 && has(kDmDuplex)) f->duplex = duplex;
  if (color != 0 && has(kDmColor)) f->color = color;
  if (choices.copies > 0 && has(kDmCopies)) f->copies = choices.copies;
  // Both axes depend on the one check: dpiX goes to printQuality, dpiY to yResolution.
  if (dpiX > 0 && has(kDmPrintQuality)) {
    f->printQuality = static_cast<int16_t>(dpiX);
    f->yResolution = static_cast<int16_t>(dpiY);
  }
  WriteDevMode(*f, SettingsForm::Wide, result);
  block = std::move(result);
  return notTaken;
}

}  // namespace platform
