#pragma once
// An INI text read and updated with the rules of the Windows profile functions, so that files
// written by either side read the same:
// - "[Section]" lines open a section; "key=value" lines hold values; section and key names compare
//   without regard to ASCII letter case, with blanks and tabs around names and values ignored;
//   lines starting with ';' are comments. The first section and the first key of a name count.
// - A value enclosed in a matching pair of quotes ('' or "") reads without them.
// - Integers: an optional sign and the decimal digits that follow it, up to the first other
//   character ("12abc" reads 12). A value without a leading digit, or outside the 32-bit range, is
//   no valid integer and gives the default; so does a missing key, section or file.
// - Booleans are integers: written 1 or 0, read true for any integer other than 0.
// - A write changes only the line of its key (or adds the key at the end of its section, or the
//   section at the end of the text); every other line, comments, unknown keys and sections, blank
//   lines and line ends, stays exactly as it was.
// Texts are 8-bit, in the system code page, and pass through unchanged.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class IniFile {
 public:
  IniFile() = default;
  explicit IniFile(std::string_view text);

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view defaultValue) const;
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

  // A value holding a line break (or a zero byte) is cut there: one key can never write another.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  // The whole text, as read with the writes applied.
  std::string Text() const;

 private:
  struct Line {
    std::string text;    // without its line end
    std::string ending;  // "\r\n", "\n" or "" for a last line without one
  };
  // Index of the first section line of that name, if any.
  std::optional<std::size_t> FindSection(std::string_view section) const;
  // Index of the first key line of that name in the section starting at sectionLine.
  std::optional<std::size_t> FindKey(std::size_t sectionLine, std::string_view key) const;
  std::optional<std::string> RawValue(std::string_view section, std::string_view key) const;
  std::string NewLineEnding() const;

  std::string bom_;  // a UTF-8 byte order mark before the first line, kept as it was
  std::vector<Line> lines_;
};

// The integer at the start of a profile value (see above); nothing when it holds none.
std::optional<int32_t> ParseProfileInteger(std::string_view value);
