/*
 * Exercises IniFile on text held in memory. The constructor takes the file's contents. The Read
 * calls find a section and key in any letter case and fall back to the caller's default. The Write
 * calls edit that text so that Text() returns every untouched line with its spacing and line ends
 * kept. Integer reads take the leading digits of a value and refuse anything outside int32.
 * Boolean reads are integer reads compared against zero. String reads are trimmed and lose one
 * pair of quotes.
 */
#include <gtest/gtest.h>

#include "config/IniFile.h"

namespace {

// Each case is one complete file text. The default of 100 is what a failed read returns, so an
// expected 100 means the key was not found or its value was refused.
struct IntegerCase {
  const char* what;
  const char* text;
  int32_t expected;  // read of [System] MaxCPUload with default 100
};

}  // namespace

// Lookups stop at the first match: a duplicate key or section later in the file is never read. A
// section line missing its "]" still opens the section. A byte order mark before the first line is
// skipped.
TEST(IniFile, IntegerReadsFollowTheProfileRules) {
  const IntegerCase cases[] = {
      {"empty text (missing file)", "", 100},
      {"missing section", "[PDF]\r\nMaxCPUload=5\r\n", 100},
      {"missing key", "[System]\r\nOther=5\r\n", 100},
      {"plain", "[System]\r\nMaxCPUload=42\r\n", 42},
      {"blanks and tabs around names and value", "  [ System ]  \n \tMaxCPUload \t=  42 \t\n", 42},
      {"section and key in other letter case", "[SYSTEM]\r\nmaxcpuLOAD=7\r\n", 7},
      {"leading digits count", "[System]\r\nMaxCPUload=12abc\r\n", 12},
      {"no leading digit", "[System]\r\nMaxCPUload=abc12\r\n", 100},
      {"empty value", "[System]\r\nMaxCPUload=\r\n", 100},
      {"sign alone", "[System]\r\nMaxCPUload=-\r\n", 100},
      {"negative", "[System]\r\nMaxCPUload=-5\r\n", -5},
      {"explicit plus", "[System]\r\nMaxCPUload=+8\r\n", 8},
      {"largest int32", "[System]\r\nMaxCPUload=2147483647\r\n", 2147483647},
      {"smallest int32", "[System]\r\nMaxCPUload=-2147483648\r\n", INT32_MIN},
      {"beyond 32 bits", "[System]\r\nMaxCPUload=2147483648\r\n", 100},
      {"many digits", "[System]\r\nMaxCPUload=99999999999999999999999\r\n", 100},
      {"quoted", "[System]\r\nMaxCPUload=\"33\"\r\n", 33},
      {"first of two keys", "[System]\r\nMaxCPUload=1\r\nMaxCPUload=2\r\n", 1},
      {"first of two sections", "[System]\r\nMaxCPUload=1\r\n[System]\r\nMaxCPUload=2\r\n", 1},
      {"key only in a later duplicate section", "[System]\r\nA=1\r\n[System]\r\nMaxCPUload=2\r\n",
       100},
      {"commented out", "[System]\r\n;MaxCPUload=9\r\n", 100},
      {"key before any section", "MaxCPUload=9\r\n[System]\r\n", 100},
      {"key of the next section", "[System]\r\n[PDF]\r\nMaxCPUload=9\r\n", 100},
      {"LF line ends, no last line end", "[System]\nMaxCPUload=61", 61},
      {"UTF-8 byte order mark", "\xEF\xBB\xBF[System]\r\nMaxCPUload=62\r\n", 62},
      {"section line without ']'", "[System\r\nMaxCPUload=63\r\n", 63},
  };
  for (const auto& c : cases) {
    IniFile ini(c.text);
    EXPECT_EQ(c.expected, ini.ReadInteger("System", "MaxCPUload", 100)) << c.what;
  }
}

// A value with no leading digit, such as "yes" or "true", yields the default rather than false.
// "00" reads as zero and so as false.
TEST(IniFile, BooleansAreAnyIntegerOtherThanZero) {
  const struct {
    const char* value;
    bool defaultValue;
    bool expected;
  } cases[] = {
      {"1", false, true},  {"0", true, false},  {"2", false, true},
      {"-1", false, true}, {"00", true, false}, {"yes", false, false},
      {"yes", true, true}, {"", true, true},    {"true", false, false},
  };
  for (const auto& c : cases) {
    IniFile ini(std::string("[Operation]\r\nLogDate=") + c.value + "\r\n");
    EXPECT_EQ(c.expected, ini.ReadBool("Operation", "LogDate", c.defaultValue))
        << "'" << c.value << "' default " << c.defaultValue;
  }
  EXPECT_TRUE(IniFile("").ReadBool("Operation", "LogDate", true));
}

// Blanks around a value are trimmed first, then a matching pair of single or double quotes is
// removed. A lone opening quote stays part of the value. Section and key names match in any letter
// case.
TEST(IniFile, StringsReadTrimmedAndUnquotedOrTheDefault) {
  IniFile ini("[System]\r\nDefaultFileFolder=  /srv/in box  \r\nQ='a b'\r\nHalf=\"x\r\n");
  EXPECT_EQ("/srv/in box", ini.ReadString("system", "defaultfilefolder", "d"));
  EXPECT_EQ("a b", ini.ReadString("System", "Q", "d"));
  EXPECT_EQ("\"x", ini.ReadString("System", "Half", "d"));
  EXPECT_EQ("d", ini.ReadString("System", "Missing", "d"));
}

// Writing an existing key rewrites only its line, in the letter case of the call and without the
// old spacing, so "appdirectory = /old/" becomes "AppDirectory=/new/". A last line without a line
// end stays without one.
TEST(IniFile, WritingAKeyKeepsEveryOtherLineAsItWas) {
  const std::string before =
      "; written by hand\r\n"
      "[system]\r\n"
      "appdirectory = /old/\r\n"
      "Unknown=keep me\r\n"
      "\r\n"
      "[Custom]\n"
      "  x=1\n"
      "[Operation]\r\n"
      "MaxLogSize=500\r\n"
      "LogDate=0";  // last line without a line end
  IniFile ini(before);
  ini.WriteString("System", "AppDirectory", "/new/");  // existing key, other letter case
  ini.WriteInteger("Operation", "MaxLogSize", 700);
  ini.WriteBool("Operation", "LogDate", true);
  const std::string expected =
      "; written by hand\r\n"
      "[system]\r\n"
      "AppDirectory=/new/\r\n"
      "Unknown=keep me\r\n"
      "\r\n"
      "[Custom]\n"
      "  x=1\n"
      "[Operation]\r\n"
      "MaxLogSize=700\r\n"
      "LogDate=1";
  EXPECT_EQ(expected, ini.Text());
  EXPECT_EQ(before, IniFile(before).Text()) << "reading alone changes nothing";
}

// A new key goes after the last non-blank line of its section, so the blank line before the next
// section stays in place. A missing section is appended at the end of the file.
TEST(IniFile, NewKeysJoinTheirSectionAndNewSectionsGoLast) {
  IniFile ini("[System]\r\nA=1\r\n\r\n[PDF]\r\nB=2");
  ini.WriteBool("System", "DebugMode", true);  // after the last non-blank line of the section
  ini.WriteBool("PDF", "UseHQengine", false);  // the section's last line gets a line end first
  ini.WriteInteger("Operation", "MaxLogSize", 100);
  EXPECT_EQ(
      "[System]\r\nA=1\r\nDebugMode=1\r\n\r\n[PDF]\r\nB=2\r\nUseHQengine=0\r\n"
      "[Operation]\r\nMaxLogSize=100\r\n",
      ini.Text());

  IniFile fresh("");
  fresh.WriteString("System", "AppDirectory", "/a/");
  fresh.WriteString("System", "DefaultFileFolder", "");
  EXPECT_EQ("[System]\r\nAppDirectory=/a/\r\nDefaultFileFolder=\r\n", fresh.Text());

  // New lines use the line end the file already uses. Empty text gets CR LF, as the fresh case
  // above shows.
  IniFile unix("[System]\nA=1\n");
  unix.WriteInteger("PDF", "B", 2);
  EXPECT_EQ("[System]\nA=1\n[PDF]\nB=2\n", unix.Text()) << "new lines follow the file's line ends";
}

// A value is cut at its first line break. Written text therefore cannot add a key or a section,
// and StartUpCheck still reads 0.
TEST(IniFile, AValueCannotWriteAnotherKey) {
  IniFile ini("[System]\r\nStartUpCheck=0\r\n");
  ini.WriteString("System", "DefaultFileFolder", "/in\r\nStartUpCheck=1\r\n[Evil]");
  EXPECT_EQ("/in", ini.ReadString("System", "DefaultFileFolder", ""));
  EXPECT_FALSE(ini.ReadBool("System", "StartUpCheck", true));
  EXPECT_EQ("[System]\r\nStartUpCheck=0\r\nDefaultFileFolder=/in\r\n", ini.Text());
}
