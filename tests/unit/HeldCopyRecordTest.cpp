#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "printing/HeldCopyRecord.h"

namespace {

TEST(HeldCopyRecord, NamesAndJobsComeBackAsWritten) {
  const HeldPrintFile cases[] = {
      {u"report.pdf", u"office", {7}, ""},
      {u"two\nlines 100%.txt", u"Büro_2", {12, 13, 14}, ""},  // a name may hold a line break
      {u"%41 not an escape", u"q", {2147483647}, ""},
      {u"tab\there\r", u"q", {1}, ""},
  };
  for (const HeldPrintFile& held : cases) {
    const std::string text = FormatHeldCopyRecord(held);
    // One record line per key: nothing in a name may start a line of its own.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
    auto back = ParseHeldCopyRecord(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(back->fileName, held.fileName);
    EXPECT_EQ(back->printer, held.printer);
    EXPECT_EQ(back->jobIds, held.jobIds);
  }
}

TEST(HeldCopyRecord, DamagedRecordsAreRefused) {
  const std::string good = FormatHeldCopyRecord({u"a.txt", u"q", {5, 6}, ""});
  ASSERT_TRUE(ParseHeldCopyRecord(good));
  const std::string damaged[] = {
      "",
      good.substr(0, good.size() - 1),                        // cut before its last line break
      good.substr(0, good.find("file=")),                     // no file name
      "Spoolwatch held copy 2\nprinter=q\njobs=5\nfile=a\n",  // another format
      "Spoolwatch held copy 1\nprinter=q\njobs=\nfile=a\n",   // no job
      "Spoolwatch held copy 1\nprinter=q\njobs=5  6\nfile=a\n",
      "Spoolwatch held copy 1\nprinter=q\njobs=0\nfile=a\n",
      "Spoolwatch held copy 1\nprinter=q\njobs=-3\nfile=a\n",
      "Spoolwatch held copy 1\nprinter=q\njobs=5x\nfile=a\n",
      "Spoolwatch held copy 1\nprinter=q\njobs=99999999999\nfile=a\n",
      "Spoolwatch held copy 1\nprinter=\njobs=5\nfile=a\n",
      "Spoolwatch held copy 1\nprinter=q\njobs=5\nfile=a%4\n",  // escape cut short
      "Spoolwatch held copy 1\nprinter=q\njobs=5\nfile=a%zz\n",
      "Spoolwatch held copy 1\nprinter=q\njobs=5\nfile=a%\n",
  };
  for (const std::string& text : damaged) EXPECT_FALSE(ParseHeldCopyRecord(text)) << text;
}

}  // namespace
