/*
 * Parses INI text into lines, each kept with its own line end. A read finds the first section of
 * the name, then the first key of the name within it. Writes replace the text of one line or
 * insert new lines, so Text() gives back every untouched line, and a leading byte order mark, byte
 * for byte.
 */
#include "config/IniFile.h"

namespace {

bool IsBlank(char c) {
  // '\r' counts as blank, so a stray carriage return inside a line is trimmed like a space.
  return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) {
  // Only A to Z fold; code page bytes above 127 must match exactly.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

// The section name of a "[name]" line; nothing for other lines. A missing ']' ends the name at
// the end of the line.
std::optional<std::string_view> SectionName(std::string_view line) {
  // Example: "  [ Main ]  ; x" gives "Main", and "[Main" without ']' gives "Main" too.
  std::string_view t = Trim(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  t.remove_prefix(1);
  std::size_t close = t.find(']');
  if (close != std::string_view::npos) t = t.substr(0, close);
  return Trim(t);
}

struct KeyValue {
  std::string_view key;
  std::string_view value;
};

// Key and value of a "key=value" line; nothing for comments, section lines and lines without '='.
std::optional<KeyValue> SplitKeyLine(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == ';' || t.front() == '[') return std::nullopt;
  // The first '=' splits the line, so "a = b=c" gives key "a" and value "b=c".
  std::size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return KeyValue{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1))};
}

}  // namespace

std::optional<int32_t> ParseProfileInteger(std::string_view value) {
  std::string_view t = Trim(value);
  bool negative = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  // Empty text, a lone sign or a leading non-digit is no integer.
  if (t.empty() || t.front() < '0' || t.front() > '9') return std::nullopt;
  int64_t magnitude = 0;
  for (char c : t) {
    if (c < '0' || c > '9') break;
    magnitude = magnitude * 10 + (c - '0');
    // The bound INT32_MAX + 1 lets "-2147483648" through and stops any longer digit run before
    // int64 could overflow. "2147483648" passes here but fails the range check below.
    if (magnitude > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  int64_t v = negative ? -magnitude : magnitude;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

IniFile::IniFile(std::string_view text) {
  // The byte order mark is set aside in bom_ so it is not read as part of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    bom_ = std::string(text.substr(0, 3));
    text.remove_prefix(3);
  }
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      lines_.push_back({std::string(text), ""});
      break;
    }
    // Only a CR directly before the LF goes into the line end: "a\r\nb" gives line "a" with "\r\n"
    // and line "b" with no end.
    std::size_t end = (nl > 0 && text[nl - 1] == '\r') ? nl - 1 : nl;
    lines_.push_back(
        {std::string(text.substr(0, end)), std::string(text.substr(end, nl + 1 - end))});
    text.remove_prefix(nl + 1);
  }
}

std::optional<std::size_t> IniFile::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    auto name = SectionName(lines_[i].text);
    if (name && SameName(*name, Trim(section))) return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> IniFile::FindKey(std::size_t sectionLine, std::string_view key) const {
  for (std::size_t i = sectionLine + 1; i < lines_.size(); ++i) {
    // A key is searched only up to the next section line.
    if (SectionName(lines_[i].text)) break;
    auto kv = SplitKeyLine(lines_[i].text);
    if (kv && SameName(kv->key, Trim(key))) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniFile::RawValue(std::string_view section, std::string_view key) const {
  auto s = FindSection(section);
  if (!s) return std::nullopt;
  auto k = FindKey(*s, key);
  if (!k) return std::nullopt;
  // FindKey matched this line through SplitKeyLine, so the value is there.
  std::string_view value = SplitKeyLine(lines_[*k].text)->value;
  // Only a matching pair is stripped: 'x' in quotes reads as x, while a lone quote or unmatched
  // quotes stay as they are.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  auto v = RawValue(section, key);
  return v ? *v : std::string(defaultValue);
}

int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                             int32_t defaultValue) const {
  auto v = RawValue(section, key);
  if (!v) return defaultValue;
  return ParseProfileInteger(*v).value_or(defaultValue);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  // Any valid integer other than 0 is true; a value that is no integer gives defaultValue.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

std::string IniFile::NewLineEnding() const {
  // New lines take the first line end the text uses, or CR LF when no line has one.
  for (const Line& l : lines_)
    if (!l.ending.empty()) return l.ending;
  return "\r\n";
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // The set is given with its length so the zero byte is included alongside CR and LF.
  std::size_t cut = value.find_first_of(std::string_view("\r\n\0", 3));
  if (cut != std::string_view::npos) value = value.substr(0, cut);
  std::string line = std::string(Trim(key)) + "=" + std::string(value);
  std::string ending = NewLineEnding();

  auto s = FindSection(section);
  if (!s) {
    // A last line without a line end gets one first, so the new section line does not join it.
    if (!lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = ending;
    lines_.push_back({"[" + std::string(Trim(section)) + "]", ending});
    lines_.push_back({line, ending});
    return;
  }
  // The line is replaced whole, so the key takes the spelling passed in.
  if (auto k = FindKey(*s, key)) {
    lines_[*k].text = line;
    return;
  }
  // A new key goes after the last line of its section that is not blank.
  std::size_t last = *s;
  // Blank lines at the end of the section stay after the new key, keeping the gap before the next
  // section.
  for (std::size_t i = *s + 1; i < lines_.size() && !SectionName(lines_[i].text); ++i)
    if (!Trim(lines_[i].text).empty()) last = i;
  if (lines_[last].ending.empty()) lines_[last].ending = ending;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(last) + 1, Line{line, ending});
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

std::string IniFile::Text() const {
  std::string out = bom_;
  for (const Line& l : lines_) out += l.text + l.ending;
  return out;
}
