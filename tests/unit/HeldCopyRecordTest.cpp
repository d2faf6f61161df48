#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "printing/HeldCopyRecord.h"

namespace {

HeldCopyRecord Record(std::u16string file, std::u16string printer, std::vector<int32_t> jobs,
                      std::vector<HeldJobIdentity> identities = {}) {
  HeldCopyRecord record;
  record.file.fileName = std::move(file);
  record.file.printer = std::move(printer);
  record.file.jobIds = std::move(jobs);
  record.file.jobIdentities = std::move(identities);
  return record;
}

TEST(HeldCopyRecord, NamesJobsAndTheirIdentitiesComeBackAsWritten) {
  const std::string uuid = "urn:uuid:6f1c0a52-3f7e-3b5e-6d2a-1b9e0c7d4a11";
  HeldCopyRecord failing = Record(u"f.pdf", u"q", {3}, {{uuid, 1765000000}});
  failing.failedMove = FailedMove{"/app/Failed/f.pdf", u"ERROR Printer q failed job 3 for f.pdf"};
  HeldCopyRecord cases[] = {
      Record(u"report.pdf", u"office", {7}, {{uuid, 1765000000}}),
      // A name may hold a line break.
      Record(u"two\nlines 100%.txt", u"Büro_2", {12, 13, 14},
             {{uuid, 1}, {"", 1765000001}, {"urn:uuid:x", 0}}),
      Record(u"%41 not an escape", u"q", {2147483647}, {{}}),
      Record(u"tab\there\r", u"q", {1}, {{}}),
      failing,
      Record(u"a.prn", u"q", {4}, {{}}),
  };
  // The input folder tells the channel; a name may hold a line break there too.
  cases[5].file.inputFolder = u"/srv/in\nbox";
  for (const HeldCopyRecord& record : cases) {
    const std::string text = FormatHeldCopyRecord(record);
    // One record line per key: nothing in a name may start a line of its own.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              6 + (record.failedMove ? 2 : 0) + (record.file.inputFolder.empty() ? 0 : 1))
        << text;
    auto back = ParseHeldCopyRecord(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(back->file.fileName, record.file.fileName);
    EXPECT_EQ(back->file.printer, record.file.printer);
    EXPECT_EQ(back->file.inputFolder, record.file.inputFolder);
    EXPECT_EQ(back->file.jobIds, record.file.jobIds);
    EXPECT_EQ(back->file.jobIdentities, record.file.jobIdentities);
    EXPECT_EQ(back->failedMove, record.failedMove);
  }
}

// A copy whose record was damaged or missing is on its way into "Failed" knowing neither its
// printer nor its jobs: its record holds the move alone, and only then may they be missing.
TEST(HeldCopyRecord, AMoveIntoFailedIsKeptWithoutPrinterOrJobs) {
  HeldCopyRecord moveAlone = Record(u"held-1.copy", u"", {});
  moveAlone.failedMove = FailedMove{"/app/Failed/held-1.copy", u"ERROR The copy has no record"};
  const std::string text = FormatHeldCopyRecord(moveAlone);
  auto back = ParseHeldCopyRecord(text);
  ASSERT_TRUE(back) << text;
  EXPECT_EQ(back->file.fileName, u"held-1.copy");
  EXPECT_TRUE(back->file.printer.empty());
  EXPECT_TRUE(back->file.jobIds.empty());
  EXPECT_EQ(back->failedMove, moveAlone.failedMove);

  const std::string move = "failed-as=/x\nfailure=ERROR x\n";
  EXPECT_FALSE(ParseHeldCopyRecord("Spoolwatch held copy 1\n" + move)) << "no file name";
  EXPECT_FALSE(ParseHeldCopyRecord("Spoolwatch held copy 1\nfile=a\n")) << "no move, no jobs";
  EXPECT_FALSE(ParseHeldCopyRecord("Spoolwatch held copy 1\nuuids=u\nfile=a\n" + move))
      << "an identity of no job";
}

TEST(HeldCopyRecord, IdentitiesThatCannotBeKeptOnTheirLineAreNotKept) {
  const HeldCopyRecord record =
      Record(u"a", u"q", {1, 2, 3}, {{"two words", 5}, {"50%", 6}, {"-", 7}});
  auto back = ParseHeldCopyRecord(FormatHeldCopyRecord(record));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->file.jobIdentities, (std::vector<HeldJobIdentity>{{"", 5}, {"", 6}, {"", 7}}));
}

TEST(HeldCopyRecord, ARecordOfTheOlderVersionIsReadWithoutIdentities) {
  auto back = ParseHeldCopyRecord("Spoolwatch held copy 1\nprinter=q\njobs=5 6\nfile=a.txt\n");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->file.jobIds, (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(back->file.jobIdentities, std::vector<HeldJobIdentity>(2));
  EXPECT_FALSE(back->failedMove);
}

TEST(HeldCopyRecord, DamagedRecordsAreRefused) {
  const std::string good = FormatHeldCopyRecord(Record(u"a.txt", u"q", {5, 6}));
  ASSERT_TRUE(ParseHeldCopyRecord(good));
  const std::string old = "Spoolwatch held copy 1\nprinter=q\njobs=5\nfile=a\n";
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
      old + "uuids=u1 u2\n",      // more identities than jobs
      old + "created=\n",         // fewer
      old + "created=-4\n",       // no time
      old + "uuids=\n",           // an identity of nothing
      old + "failed-as=/x\n",     // a move without its line
      old + "failure=ERROR x\n",  // a line without its move
  };
  for (const std::string& text : damaged) EXPECT_FALSE(ParseHeldCopyRecord(text)) << text;
}

}  // namespace
