// A CUPS queue's server-held defaults as a DEVMODE-shaped settings block.
//
// Public part (DevMode.h): device name = queue name; orientation, paper (dmPaperSize from a
// table of common sizes, else DMPAPER_USER with width and length; dmFormName = the PPD size name
// or the IPP media keyword), copies, resolution (dmPrintQuality x dmYResolution), colour and
// duplex, from the IPP attributes orientation-requested-default, media-default, copies-default,
// printer-resolution-default, print-color-mode-default and sides-default. A field whose
// attribute the queue does not report is 0 and its dmFields bit is clear.
//
// Private part (dmDriverExtra bytes, little-endian) — the queue's other defaults:
//   offset 0   4 bytes  "SWDM"
//          4   2        layout version, 1
//          6   2        number of entries N
//          8   4        option-set signature: FNV-1a over every entry's kind, keyword and the
//                       values it may take, so a block is only ever written to the driver it
//                       came from
//         12   N x 82   entries, in this order: IPP job-template defaults the queue supports, of
//                       number-up, print-quality, print-scaling, output-bin, page-delivery; then
//                       every PPD option except those the public part carries (PageSize,
//                       PageRegion, Resolution, Duplex), sorted by keyword. An entry is
//                         1 byte   kind: 'I' IPP default, 'P' PPD option
//                         40 bytes keyword (IPP attribute name without "-default"), NUL-padded
//                         41 bytes value (IPP value as text, or the PPD default choice),
//                                  NUL-padded; empty for an IPP default the queue does not have
// The size depends only on the queue's option set, so it is stable for a queue and its driver
// and changes when the driver's options change.
//
// Writing a block sets, for every value that differs from the queue's current defaults, the IPP
// attribute <name>-default (CUPS-Add-Modify-Printer) and, on PPD queues, the matching PPD option
// default (the PPD sent back with its *Default lines changed). An unchanged block sends nothing.
#include "spooler/SpoolerSettings.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "spooler/DevModeOptions.h"
#include "spooler/SpoolerPpd.h"

namespace platform::spooler {
namespace {

constexpr std::size_t kHeaderSize = 12;
// PutText always writes a NUL in the last byte, so a keyword field holds at most 39 characters and
// a value field at most 40.
constexpr std::size_t kKeywordBytes = 40;
constexpr std::size_t kValueBytes = 41;
constexpr std::size_t kEntrySize = 1 + kKeywordBytes + kValueBytes;
constexpr uint16_t kLayoutVersion = 1;

struct IppDefault {
  const char* name;
  ipp_tag_t tag;
};
// The order here fixes the order of the IPP entries and the signature. The tag decides how
// WriteQueueSettings sends a changed value back.
constexpr std::array<IppDefault, 5> kPrivateIpp = {{{"number-up", IPP_TAG_INTEGER},
                                                    {"print-quality", IPP_TAG_ENUM},
                                                    {"print-scaling", IPP_TAG_KEYWORD},
                                                    {"output-bin", IPP_TAG_KEYWORD},
                                                    {"page-delivery", IPP_TAG_KEYWORD}}};
// PPD options that the public part carries.
bool PublicPpdOption(const std::string& keyword) {
  return keyword == "PageSize" || keyword == "PageRegion" || keyword == "Resolution" ||
         keyword == "Duplex";
}

struct PaperName {
  int16_t code;
  const char* pwg;
};
// Used in both directions: SetPaperFields maps a PWG keyword to its code, and MediaKeyword maps a
// code back to the keyword.
constexpr std::array<PaperName, 13> kPapers = {{{1, "na_letter_8.5x11in"},
                                                {3, "na_ledger_11x17in"},
                                                {5, "na_legal_8.5x14in"},
                                                {7, "na_executive_7.25x10.5in"},
                                                {8, "iso_a3_297x420mm"},
                                                {9, "iso_a4_210x297mm"},
                                                {11, "iso_a5_148x210mm"},
                                                {13, "jis_b5_182x257mm"},
                                                {20, "na_number-10_4.125x9.5in"},
                                                {27, "iso_dl_110x220mm"},
                                                {28, "iso_c5_162x229mm"},
                                                {34, "iso_b4_250x353mm"},
                                                {70, "iso_a6_105x148mm"}}};

// Compared member by member; an entry's position in QueueDefaults::entries is its position in the
// block.
struct Entry {
  char kind = 0;
  std::string keyword;
  std::string value;
  bool operator==(const Entry&) const = default;
};

struct QueueDefaults {
  DevModeFields fields;
  std::vector<Entry> entries;
  // Every queue's signature starts from this same value before Mix folds in its options.
  uint32_t signature = 2166136261u;
  std::string mediaKeyword;  // IPP media-default as the queue reports it
  std::optional<QueuePpd> ppd;
};

// Each byte is xored in and the hash multiplied; a 0xFF byte closes each text, so "ab" then "c"
// hashes differently from "a" then "bc".
void Mix(uint32_t& hash, const std::string& text) {
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 16777619u;
  }
  hash ^= 0xFF;
  hash *= 16777619u;
}

// ippAttributeString cuts the text to fit the 256-byte buffer.
std::string AttributeText(ipp_attribute_t* attr) {
  char buffer[256];
  ippAttributeString(attr, buffer, sizeof buffer);
  return buffer;
}

// Reads one queue's current defaults with a single Get-Printer-Attributes request for six public
// attributes plus the -default and -supported pair of each private IPP name, 16 in all. It then
// fills the public fields, builds the IPP entries, reads the PPD for the PPD entries, and
// accumulates the signature. Orientation and copies are always marked present, taking portrait and
// 1 when the queue does not report them. Failing to read the PPD fails the whole read.
Result<QueueDefaults> ReadDefaults(const Server& server, http_t* http, const std::string& printer) {
  std::vector<std::string> wanted = {"media-default",
                                     "orientation-requested-default",
                                     "copies-default",
                                     "printer-resolution-default",
                                     "print-color-mode-default",
                                     "sides-default"};
  for (const auto& d : kPrivateIpp) {
    wanted.push_back(std::string(d.name) + "-default");
    wanted.push_back(std::string(d.name) + "-supported");
  }
  // The pointers refer into wanted, which is not changed again, so they stay valid while the
  // request is built.
  std::vector<const char*> names;
  for (const auto& w : wanted) names.push_back(w.c_str());
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               PrinterUri(printer).c_str());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(names.size()), nullptr, names.data());
  Result<IppPtr> response = Request(http, server, request, "/",
                                    "the settings of printer \"" + printer + "\" cannot be read");
  if (!response) return response.error();
  ipp_t* attrs = response->get();

  QueueDefaults q;
  DevModeFields& f = q.fields;
  f.deviceName = printer;
  f.size = static_cast<uint16_t>(kDevModeWideSize);
  f.driverVersion = kLayoutVersion;
  if (ipp_attribute_t* a = ippFindAttribute(attrs, "orientation-requested-default", IPP_TAG_ENUM)) {
    f.orientation = OrientationOf(ippGetInteger(a, 0));
  } else {
    f.orientation = kDmOrientPortrait;
  }
  f.fields |= kDmOrientation;
  if (ipp_attribute_t* a = ippFindAttribute(attrs, "media-default", IPP_TAG_ZERO)) {
    const char* keyword = ippGetString(a, 0, nullptr);
    if (keyword && *keyword) {
      q.mediaKeyword = keyword;
      SetPaperFields(f, q.mediaKeyword);
    }
  }
  if (ipp_attribute_t* a = ippFindAttribute(attrs, "copies-default", IPP_TAG_INTEGER)) {
    // Clamped to 1..32767 so the value fits the signed 16-bit field.
    f.copies = static_cast<int16_t>(std::clamp(ippGetInteger(a, 0), 1, 32767));
  } else {
    f.copies = 1;
  }
  f.fields |= kDmCopies;
  if (ipp_attribute_t* a =
          ippFindAttribute(attrs, "printer-resolution-default", IPP_TAG_RESOLUTION)) {
    ipp_res_t units;
    int y = 0;
    int x = ippGetResolution(a, 0, &y, &units);
    if (units == IPP_RES_PER_CM) {
      // Dots per centimetre become dots per inch rounded to nearest, e.g. 118 gives 300.
      x = static_cast<int>(std::lround(x * 2.54));
      y = static_cast<int>(std::lround(y * 2.54));
    }
    f.printQuality = static_cast<int16_t>(std::clamp(x, 0, 32767));
    f.yResolution = static_cast<int16_t>(std::clamp(y, 0, 32767));
    f.fields |= kDmPrintQuality | kDmYResolution;
  }
  if (ipp_attribute_t* a = ippFindAttribute(attrs, "print-color-mode-default", IPP_TAG_ZERO)) {
    f.color = ColorOfIppMode(ippGetString(a, 0, nullptr));
    f.fields |= kDmColor;
  }
  if (ipp_attribute_t* a = ippFindAttribute(attrs, "sides-default", IPP_TAG_ZERO)) {
    const char* sides = ippGetString(a, 0, nullptr);
    // A sides value DuplexOf does not recognise, or a missing string, counts as simplex.
    f.duplex = DuplexOf(sides ? sides : "").value_or(kDmDuplexSimplex);
    f.fields |= kDmDuplex;
  }

  for (const auto& d : kPrivateIpp) {
    ipp_attribute_t* supported =
        ippFindAttribute(attrs, (std::string(d.name) + "-supported").c_str(), IPP_TAG_ZERO);
    // An IPP default gets an entry only when the queue reports its -supported attribute, so the
    // entry count follows what the queue supports.
    if (!supported) continue;
    ipp_attribute_t* current =
        ippFindAttribute(attrs, (std::string(d.name) + "-default").c_str(), IPP_TAG_ZERO);
    // A missing default or a no-value one gives an empty value; the text is cut to 40 characters
    // so it fits its field with the NUL.
    std::string value = current && ippGetValueTag(current) != IPP_TAG_NOVALUE
                            ? AttributeText(current).substr(0, kValueBytes - 1)
                            : "";
    q.entries.push_back({'I', d.name, value});
    // The supported values are part of the signature, so a change in what the queue accepts makes
    // older blocks refuse to write.
    Mix(q.signature, std::string("I") + d.name + "=" + AttributeText(supported));
  }

  Result<std::optional<QueuePpd>> ppd = ReadQueuePpd(server, http, printer);
  if (!ppd) return ppd.error();
  q.ppd = std::move(*ppd);
  if (q.ppd) {
    for (const auto& option : q.ppd->options) {
      if (PublicPpdOption(option.keyword)) continue;
      q.entries.push_back({'P', option.keyword.substr(0, kKeywordBytes),
                           option.defaultChoice.substr(0, kValueBytes - 1)});
      // Example: an option InputSlot with choices Auto and Tray1 mixes "PInputSlot=Auto,Tray1,".
      std::string choices = "P" + option.keyword + "=";
      for (const auto& c : option.choices) choices += c + ",";
      Mix(q.signature, choices);
    }
    // The options the public part carries belong to the driver's option set as well.
    for (const auto& option : q.ppd->options)
      if (PublicPpdOption(option.keyword)) Mix(q.signature, "p" + option.keyword);
  }
  // The recorded size of the private part is capped at 0xFFFF to fit 16 bits; ReadQueueSettings
  // refuses sizes above kMaxSettingsBlock before a block is built.
  f.driverExtra = static_cast<uint16_t>(
      std::min<std::size_t>(kHeaderSize + kEntrySize * q.entries.size(), 0xFFFF));
  return q;
}

// Little-endian: the value 0x0102 written with 2 bytes gives 0x02 then 0x01. at() throws rather
// than write past the block.
void Put(std::vector<uint8_t>& b, std::size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    b.at(at + static_cast<std::size_t>(i)) = static_cast<uint8_t>(v >> (8 * i));
}
// Reads back what Put wrote, low byte first.
uint32_t Get(const std::vector<uint8_t>& b, std::size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<uint32_t>(b.at(at + static_cast<std::size_t>(i))) << (8 * i);
  return v;
}
// Pads with zeros and always leaves the last byte 0: a 45-character text in a 41-byte field keeps
// its first 40 characters.
void PutText(std::vector<uint8_t>& b, std::size_t at, const std::string& text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    b.at(at + i) = i < text.size() && i < n - 1 ? static_cast<uint8_t>(text[i]) : 0;
}
// Stops at the first NUL or after n bytes, whichever comes first.
std::string GetText(const std::vector<uint8_t>& b, std::size_t at, std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n && b.at(at + i) != 0; ++i) text += static_cast<char>(b.at(at + i));
  return text;
}

// The public part is written in wide form first, and the header follows at kDevModeWideSize.
// Example: 3 entries make a block of kDevModeWideSize + 12 + 246 bytes; bytes not written stay
// zero.
std::vector<uint8_t> BuildBlock(const QueueDefaults& q) {
  std::vector<uint8_t> block(kDevModeWideSize + kHeaderSize + kEntrySize * q.entries.size(), 0);
  WriteDevMode(q.fields, SettingsForm::Wide, block);
  std::size_t at = kDevModeWideSize;
  std::memcpy(block.data() + at, "SWDM", 4);
  Put(block, at + 4, kLayoutVersion, 2);
  Put(block, at + 6, static_cast<uint32_t>(q.entries.size()), 2);
  Put(block, at + 8, q.signature, 4);
  at += kHeaderSize;
  for (const auto& e : q.entries) {
    block.at(at) = static_cast<uint8_t>(e.kind);
    PutText(block, at + 1, e.keyword, kKeywordBytes);
    PutText(block, at + 1 + kKeywordBytes, e.value, kValueBytes);
    at += kEntrySize;
  }
  return block;
}

// The private part of a block: its signature and entries; empty when it is not one of ours.
std::optional<std::pair<uint32_t, std::vector<Entry>>> ParsePrivate(
    const std::vector<uint8_t>& block) {
  // Checks the size, the "SWDM" mark, the version and that the size is exactly the header plus
  // count entries. Example: a count of 2 needs kDevModeWideSize + 12 + 164 bytes. The signature is
  // not checked here but returned for the caller.
  std::size_t at = kDevModeWideSize;
  if (block.size() < at + kHeaderSize || std::memcmp(block.data() + at, "SWDM", 4) != 0 ||
      Get(block, at + 4, 2) != kLayoutVersion)
    return std::nullopt;
  std::size_t count = Get(block, at + 6, 2);
  if (block.size() != at + kHeaderSize + count * kEntrySize) return std::nullopt;
  std::vector<Entry> entries;
  for (std::size_t i = 0, e = at + kHeaderSize; i < count; ++i, e += kEntrySize)
    entries.push_back({static_cast<char>(block.at(e)), GetText(block, e + 1, kKeywordBytes),
                       GetText(block, e + 1 + kKeywordBytes, kValueBytes)});
  return std::make_pair(Get(block, at + 8, 4), entries);
}

// The IPP media keyword that a public part names.
std::string MediaKeyword(const DevModeFields& f) {
  // Tries four sources in order: the table code, the form name read as a PPD size name, the form
  // name as a PWG name, and the width and length in tenths of a millimetre, which are multiplied
  // by 10 into the hundredths pwgMediaForSize takes (2100 x 2970 becomes 21000 x 29700). An empty
  // result means no match.
  for (const auto& p : kPapers)
    if (f.paperSize == p.code) return p.pwg;
  if (!f.formName.empty()) {
    if (pwg_media_t* pwg = pwgMediaForPPD(f.formName.c_str())) return pwg->pwg;
    if (pwg_media_t* pwg = pwgMediaForPWG(f.formName.c_str())) return pwg->pwg;
  }
  if (f.paperWidth > 0 && f.paperLength > 0)
    if (pwg_media_t* pwg = pwgMediaForSize(f.paperWidth * 10, f.paperLength * 10)) return pwg->pwg;
  return {};
}

// The PPD page size for an IPP media keyword: by name, else by dimensions.
std::string PpdPageSize(const QueuePpd& ppd, const std::string& keyword) {
  pwg_media_t* pwg = pwgMediaForPWG(keyword.c_str());
  if (!pwg) return {};
  // The PPD name CUPS gives for the keyword wins when the queue's PPD has it.
  if (pwg->ppd && ppd.pageSizes.count(pwg->ppd)) return pwg->ppd;
  for (const auto& [name, size] : ppd.pageSizes) {
    double w = size.first * 2540.0 / 72.0;
    double l = size.second * 2540.0 / 72.0;
    // Points become hundredths of a millimetre and must each lie within 1 mm: a PPD size of 595 x
    // 842 points gives 20990.3 x 29703.9, which matches 21000 x 29700.
    if (std::fabs(w - pwg->width) < 100 && std::fabs(l - pwg->length) < 100) return name;
  }
  return {};
}

// The driver's name for a resolution: drivers call the same one "300dpi" or "300x300dpi"; the
// one the driver offers is taken. Without such a choice the short form stands (and is refused).
std::string ResolutionChoice(const PpdOption* option, int x, int y) {
  // Example: x = y = 300 with choices {"300x300dpi"}: "300dpi" is not offered, so "300x300dpi" is
  // taken. Unequal values such as 600 x 300 have only the form "600x300dpi".
  const std::string full = std::to_string(x) + "x" + std::to_string(y) + "dpi";
  const std::string shortForm = x == y ? std::to_string(x) + "dpi" : full;
  if (!option) return shortForm;
  for (const std::string& name : {shortForm, full}) {
    if (std::find(option->choices.begin(), option->choices.end(), name) != option->choices.end())
      return name;
  }
  return shortForm;
}

}  // namespace

// Width and length are the PWG dimensions in tenths of a millimetre. A keyword CUPS does not know
// still sets all four field bits, with 0 width and length and the keyword, cut to 31 characters,
// as form name.
void SetPaperFields(DevModeFields& f, const std::string& keyword) {
  f.paperSize = kDmPaperUser;
  for (const auto& p : kPapers)
    if (keyword == p.pwg) f.paperSize = p.code;
  pwg_media_t* pwg = pwgMediaForPWG(keyword.c_str());
  f.paperWidth = pwg ? static_cast<int16_t>(pwg->width / 10) : 0;
  f.paperLength = pwg ? static_cast<int16_t>(pwg->length / 10) : 0;
  f.formName = pwg && pwg->ppd ? pwg->ppd : keyword.substr(0, 31);
  f.fields |= kDmPaperSize | kDmPaperLength | kDmPaperWidth | kDmFormName;
}

// Changes only the value bytes of the first entry with that keyword, of either kind, leaving its
// signature alone. It returns false when the block is not one of ours, when the value has 41
// characters or more, or when no entry has the keyword.
bool SetPrivateValue(std::vector<uint8_t>& block, const std::string& keyword,
                     const std::string& value) {
  auto priv = ParsePrivate(block);
  if (!priv || value.size() >= kValueBytes) return false;
  std::size_t at = kDevModeWideSize + kHeaderSize;
  for (const auto& e : priv->second) {
    if (e.keyword == keyword) {
      PutText(block, at + 1 + kKeywordBytes, value, kValueBytes);
      return true;
    }
    at += kEntrySize;
  }
  return false;
}

Result<std::vector<uint8_t>> ReadQueueSettings(const Server& server, http_t* http,
                                               const std::string& printer, SettingsForm form) {
  Result<QueueDefaults> q = ReadDefaults(server, http, printer);
  if (!q) return q.error();
  // The limit is checked against the size of the requested form, while the block is always built
  // wide and converted afterwards.
  std::size_t size = DevModePublicSize(form) + kHeaderSize + kEntrySize * q->entries.size();
  if (size > kMaxSettingsBlock) {
    return SpoolerFailure(ErrorCode::TooLarge,
                          "the driver settings of printer \"" + printer + "\" would take " +
                              std::to_string(size) + " bytes, more than the " +
                              std::to_string(kMaxSettingsBlock) + " a print channel can hold");
  }
  std::vector<uint8_t> block = BuildBlock(*q);
  if (form == SettingsForm::Wide) return block;
  std::optional<std::vector<uint8_t>> narrow =
      ConvertDevMode(block, SettingsForm::Wide, SettingsForm::Narrow);
  if (!narrow) {
    return SpoolerFailure(ErrorCode::Other, "the driver settings of printer \"" + printer +
                                                "\" cannot be given in 8-bit form");
  }
  return std::move(*narrow);
}

// Checks the given block against a fresh read of the queue's defaults, then compares field by
// field and entry by entry. It collects every changed IPP default into one CUPS-Add-Modify-Printer
// request and every changed PPD choice into ppdDefaults, sending the PPD file along only when that
// map is not empty. Any refused value ends the write before anything is sent.
Result<void> WriteQueueSettings(const Server& server, http_t* http, const std::string& printer,
                                const std::vector<uint8_t>& given, SettingsForm form) {
  const std::string who = "printer \"" + printer + "\"";
  std::optional<std::vector<uint8_t>> wide =
      form == SettingsForm::Wide ? std::optional(given)
                                 : ConvertDevMode(given, SettingsForm::Narrow, SettingsForm::Wide);
  std::optional<DevModeFields> f = wide ? ReadDevMode(*wide, SettingsForm::Wide) : std::nullopt;
  auto priv = f ? ParsePrivate(*wide) : std::nullopt;
  if (given.size() > kMaxSettingsBlock || !f || !priv) {
    return SpoolerFailure(ErrorCode::Other,
                          "the settings block for " + who + " is not a valid settings block");
  }
  Result<QueueDefaults> q = ReadDefaults(server, http, printer);
  if (!q) return q.error();
  // A signature or entry count that differs from the queue's current ones means the block came
  // from another driver or from an older option set.
  if (priv->first != q->signature || priv->second.size() != q->entries.size()) {
    return SpoolerFailure(ErrorCode::Other,
                          "the settings block does not belong to the driver of " + who);
  }

  IppPtr request(ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER));
  ipp_t* r = request.get();
  ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
               PrinterUri(printer).c_str());
  ippAddString(r, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  std::map<std::string, std::string> ppdDefaults;
  bool changed = false;
  // A choice the driver lacks is the write's error.
  std::optional<Error> failure;
  // Accepts without recording when the queue has no PPD or no such option. A choice the option
  // lacks sets failure and returns false, and callers then return *failure.
  auto ppdChoice = [&](const std::string& keyword, const std::string& choice) {
    if (!q->ppd) return true;
    const PpdOption* option = q->ppd->Find(keyword);
    if (!option) return true;
    if (std::find(option->choices.begin(), option->choices.end(), choice) ==
        option->choices.end()) {
      failure = SpoolerFailure(ErrorCode::Other, "the driver of " + who + " has no choice \"" +
                                                     choice + "\" for " + keyword);
      return false;
    }
    ppdDefaults[keyword] = choice;
    return true;
  };

  const DevModeFields& now = q->fields;
  if (f->orientation != now.orientation) {
    ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_ENUM, "orientation-requested-default",
                  IppOrientationOf(f->orientation));
    changed = true;
  }
  // Any of the four paper fields differing sends a new media keyword, found through MediaKeyword
  // from the given fields.
  if (f->paperSize != now.paperSize || f->paperWidth != now.paperWidth ||
      f->paperLength != now.paperLength || f->formName != now.formName) {
    std::string keyword = MediaKeyword(*f);
    if (keyword.empty()) {
      return SpoolerFailure(ErrorCode::Other,
                            "the paper size of the settings for " + who + " is unknown");
    }
    ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-default", nullptr, keyword.c_str());
    if (q->ppd && q->ppd->Find("PageSize")) {
      std::string size = PpdPageSize(*q->ppd, keyword);
      // A page size without a matching PPD size is refused with its own message rather than with
      // failure.
      if (size.empty() || !ppdChoice("PageSize", size)) {
        return SpoolerFailure(ErrorCode::Other,
                              "the driver of " + who + " has no paper size " + keyword);
      }
    }
    changed = true;
  }
  if (f->copies != now.copies) {
    ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_INTEGER, "copies-default",
                  std::max<int>(1, f->copies));
    changed = true;
  }
  if (f->printQuality != now.printQuality || f->yResolution != now.yResolution) {
    int x = f->printQuality;
    // A missing vertical resolution takes the horizontal one, so 600 x 0 is sent as 600 x 600.
    int y = f->yResolution > 0 ? f->yResolution : x;
    if (x <= 0) {
      return SpoolerFailure(ErrorCode::Other,
                            "the resolution of the settings for " + who + " is not a resolution");
    }
    ippAddResolution(r, IPP_TAG_PRINTER, "printer-resolution-default", IPP_RES_PER_INCH, x, y);
    // On a queue without a PPD, ppdChoice accepts the short form without checking it.
    if (!ppdChoice("Resolution",
                   ResolutionChoice(q->ppd ? q->ppd->Find("Resolution") : nullptr, x, y)))
      return *failure;
    changed = true;
  }
  if (f->color != now.color) {
    ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-color-mode-default", nullptr,
                 IppColorModeOf(f->color));
    changed = true;
  }
  if (f->duplex != now.duplex) {
    const DuplexWords& words = DuplexWordsOf(f->duplex);
    ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "sides-default", nullptr, words.sides);
    if (!ppdChoice("Duplex", words.ppd)) return *failure;
    changed = true;
  }
  for (std::size_t i = 0; i < q->entries.size(); ++i) {
    const Entry& want = priv->second[i];
    const Entry& have = q->entries[i];
    // Entries are compared in order, so a block whose entries differ in kind or keyword is refused
    // even when its signature matches.
    if (want.kind != have.kind || want.keyword != have.keyword) {
      return SpoolerFailure(ErrorCode::Other,
                            "the settings block does not belong to the driver of " + who);
    }
    if (want.value == have.value) continue;
    changed = true;
    if (want.kind == 'P') {
      // A changed PPD entry goes back only through the PPD file, with no IPP attribute.
      if (!ppdChoice(want.keyword, want.value)) return *failure;
      continue;
    }
    std::string name = want.keyword + "-default";
    ipp_tag_t tag = IPP_TAG_KEYWORD;
    for (const auto& d : kPrivateIpp)
      if (want.keyword == d.name) tag = d.tag;
    // An empty value removes the IPP default with a delete-attribute value.
    if (want.value.empty()) {
      ippAddOutOfBand(r, IPP_TAG_PRINTER, IPP_TAG_DELETEATTR, name.c_str());
    } else if (tag == IPP_TAG_INTEGER) {
      // The integer comes from the value text with atoi.
      ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_INTEGER, name.c_str(),
                    std::atoi(want.value.c_str()));
    } else if (tag == IPP_TAG_ENUM) {
      // The enum text is turned back into its number by ippEnumValue.
      ippAddInteger(r, IPP_TAG_PRINTER, IPP_TAG_ENUM, name.c_str(),
                    ippEnumValue(want.keyword.c_str(), want.value.c_str()));
    } else {
      ippAddString(r, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, name.c_str(), nullptr, want.value.c_str());
    }
  }
  // Nothing differs: no request is sent, and IppPtr frees the unsent request.
  if (!changed) return {};

  const std::string what = "the settings of " + who + " cannot be changed";
  if (ppdDefaults.empty()) {
    Result<IppPtr> answer = Request(http, server, request.release(), "/admin/", what);
    if (!answer) return answer.error();
    return {};
  }
  // The PPD goes back with its new defaults in the same request.
  char path[1024];
  int fd = cupsTempFd(path, sizeof path);
  if (fd < 0) {
    return SpoolerFailure(ErrorCode::Other, what + ": no temporary file");
  }
  std::string text = WithPpdDefaults(q->ppd->text, ppdDefaults);
  // A short write counts as a failure like a failed one.
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  Result<void> done;
  if (written) {
    // cupsDoFileRequest frees the request itself, hence the release().
    IppPtr response(cupsDoFileRequest(http, request.release(), "/admin/", path));
    if (!response || cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE)
      done = LastStatusError(server, what);
  } else {
    done = SpoolerFailure(ErrorCode::Other, what + ": the driver file could not be written");
  }
  // The temporary PPD is removed whether the write failed or the request was sent.
  unlink(path);
  return done;
}

}  // namespace platform::spooler
