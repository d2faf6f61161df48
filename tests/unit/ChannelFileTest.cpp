/*
 * Tests reading and writing the channel file, which is a 69-byte text header carrying a version
 * and a four-digit count, followed by records of 18428 bytes each. The fixture fills the kernel's
 * table through StateOf with seeded random records, so the written bytes can be compared with
 * records regenerated from the same seeds, and MessageRecorder captures the logged texts. The
 * tests cover a round trip, appending through the spare record, rejected headers, short and empty
 * files, and conversion of version 401 records. They also cover writes that fail part-way under a
 * file size limit, and the copying aside of damaged files before a save writes over them.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "Fixtures.h"
#include "KernelState.h"
#include "TempDir.h"
#include "config/ChannelFile.h"
#include "config/DamagedChannelFile.h"
#include "kernel/Kernel.h"
#include "kernel/LegacyChannel.h"
#include "platform/Files.h"

namespace {

const std::string kApc = channelfile::kFileName;

// Deterministic: one seed always yields the same bytes, so a test can regenerate the expected
// record instead of storing it.
PrintChannel RandomRecord(uint32_t seed) {
  std::mt19937 rng(seed);
  PrintChannel c = PrintChannel::Zero();
  // Each byte keeps the low eight bits of a 32-bit draw.
  for (std::size_t i = 0; i < PrintChannel::kSize; ++i) c.Bytes()[i] = static_cast<uint8_t>(rng());
  return c;
}

// Makes the raw record a std::string so that EXPECT_EQ can compare it with a slice of the file and
// print any difference.
std::string RecordBytes(const PrintChannel& c) {
  return std::string(reinterpret_cast<const char*>(c.Bytes()), PrintChannel::kSize);
}

std::string LegacyBytes(const LegacyPrintChannel& c) {
  return std::string(reinterpret_cast<const char*>(c.Bytes()), LegacyPrintChannel::kSize);
}

// The count is passed as text, so cases can write malformed counts such as "-001" or "99999". With
// "408" and "0003", the version sits at bytes 47 to 49 and the count at 60 to 63, and " DATA" ends
// the header at byte 69.
std::string HeaderText(const char* version, const char* count) {
  return std::string("Spoolwatcher Print-Channel-Definitions Version=") + version +
         " Channels=" + count + " DATA";
}

struct ChannelFileFixture : ::testing::Test {
  TempDir dir;
  C_Kernel kernel{dir.AppDirectory()};
  MessageRecorder messages;

  void SetUp() override { messages.Attach(kernel); }
  std::filesystem::path Apc() const { return dir / kApc; }
  // Record i is RandomRecord(100 + i). Later tests write the record at index count after this, so
  // the table keeps a spare record past the count.
  void FillTable(int count) {
    StateOf(kernel).ChannelCount = count;
    StateOf(kernel).ChannelTable.Reset(count);
    for (int i = 0; i < count; ++i)
      StateOf(kernel).ChannelTable[static_cast<std::size_t>(i)] = RandomRecord(100 + i);
  }
};

}  // namespace

// 47 bytes of prefix, 3 of version, 10 of " Channels=", 4 of count and 5 of " DATA" make 69. 9999
// is the largest count that fits in four digits.
TEST(ChannelFileHeader, IsSixtyNineBytesWithFourDigitCount) {
  std::string h = channelfile::FormatHeader(3);
  EXPECT_EQ(HeaderText("408", "0003"), h);
  EXPECT_EQ(69u, h.size());
  EXPECT_EQ("0003", h.substr(60, 4));
  EXPECT_EQ("408", h.substr(47, 3));
  EXPECT_EQ(HeaderText("408", "9999"), channelfile::FormatHeader(9999));
}

TEST_F(ChannelFileFixture, ThreeChannelsAreWrittenAndReadBackByteForByte) {
  FillTable(3);
  ASSERT_TRUE(kernel.WriteChannelFile(false));
  std::string bytes = ReadFileBytes(Apc());
  // 69 + 3 × 18428 = 55353 bytes: the header, then the records back to back with no padding.
  ASSERT_EQ(69u + 3 * 18428u, bytes.size());
  EXPECT_EQ(channelfile::FormatHeader(3), bytes.substr(0, 69));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(RecordBytes(RandomRecord(100 + i)), bytes.substr(69 + i * 18428u, 18428)) << i;
  EXPECT_EQ(3, kernel.ChannelCount());

  // A second kernel on the same folder, so the check reads the file itself and not the writer's
  // table.
  C_Kernel reader(dir.AppDirectory());
  MessageRecorder got;
  got.Attach(reader);
  reader.ReadSettings(true);  // a first read, so the file is read although the flag is set
  EXPECT_EQ(3, reader.ChannelCount());
  // Three channels plus the zero spare record.
  ASSERT_EQ(4u, reader.ChannelTable().Capacity());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(RecordBytes(RandomRecord(100 + i)),
              RecordBytes(reader.ChannelTable()[static_cast<std::size_t>(i)]));
  EXPECT_EQ(RecordBytes(PrintChannel::Zero()), RecordBytes(reader.ChannelTable()[3]))
      << "the spare record is zero";
  // No old-format records were converted, so no old table is kept.
  EXPECT_EQ(0u, StateOf(reader).OldChannelTable.Capacity());
  ASSERT_FALSE(got.Texts().empty());
  EXPECT_EQ("3 Print channel settings imported", got.Texts().back());
}

TEST_F(ChannelFileFixture, AppendWritesTheSpareRecordAndLeavesRoomForTheNext) {
  FillTable(3);
  ASSERT_TRUE(kernel.WriteChannelFile(false));
  kernel.ReadSettings(true);
  for (int next = 3; next <= 4; ++next) {  // twice within the file age's two seconds
    // The placement returns the index of the spare, which is 3 and then 4.
    ASSERT_EQ(next, kernel.PlaceNewChannel(RandomRecord(100 + next)));
    ASSERT_TRUE(kernel.WriteChannelFile(true));
    EXPECT_EQ(next + 1, kernel.ChannelCount());
    // next + 1 channels, plus room for the following spare.
    EXPECT_GE(kernel.ChannelTable().Capacity(), static_cast<std::size_t>(next + 2));
  }
  std::string bytes = ReadFileBytes(Apc());
  // The three records written first, plus the two appended ones.
  ASSERT_EQ(69u + 5 * 18428u, bytes.size());
  EXPECT_EQ("0005", bytes.substr(60, 4));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(RecordBytes(RandomRecord(100 + i)), bytes.substr(69 + i * 18428u, 18428)) << i;
    EXPECT_EQ(RecordBytes(RandomRecord(100 + i)),
              RecordBytes(kernel.ChannelTable()[static_cast<std::size_t>(i)]));
  }
}

TEST_F(ChannelFileFixture, AppendToFourChannelsWritesFourRecords) {
  FillTable(3);
  // The spare record is filled directly, without PlaceNewChannel, and the append still writes it
  // and counts it.
  StateOf(kernel).ChannelTable[3] = RandomRecord(7);
  ASSERT_TRUE(kernel.WriteChannelFile(true));
  std::string bytes = ReadFileBytes(Apc());
  EXPECT_EQ(69u + 4 * 18428u, bytes.size());
  EXPECT_EQ("0004", bytes.substr(60, 4));
  EXPECT_EQ(4, kernel.ChannelCount());
}

// Every unusable header leaves no channels and a single zero record, and a non-empty file is
// reported as kept aside. "4010" is four version characters, so the count no longer sits at its
// offset.
TEST_F(ChannelFileFixture, UnusableHeadersImportNothing) {
  const std::string body = RecordBytes(RandomRecord(1));
  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"version 409", HeaderText("409", "0001") + body},
      {"version 401 of an unknown size", HeaderText("4010", "0001") + body},
      {"no version digits", HeaderText("abc", "0001") + body},
      {"negative count", HeaderText("408", "-001") + body},
      {"count beyond four digits", HeaderText("408", "99999") + body},
      {"empty file", ""},
      {"header cut before the version", HeaderText("408", "0001").substr(0, 40)},
      {"header cut after the version", HeaderText("408", "0001").substr(0, 49)},
      // Count digits partly or wholly there, the header still shorter than 69 bytes.
      {"header cut inside the count", HeaderText("408", "0003").substr(0, 62)},
      {"header cut after the count", HeaderText("408", "0003").substr(0, 64)},
      {"header cut inside DATA", HeaderText("408", "0003").substr(0, 68)},
  };
  for (const auto& c : cases) {
    WriteFileBytes(Apc(), c.content);
    messages.entries.clear();
    // Preset to 5, so a count of 0 afterwards shows that the read reset it.
    StateOf(kernel).ChannelCount = 5;
    kernel.ReadSettings(false);
    const std::vector<std::string> texts = messages.TextsBeforeSystemCheck();
    EXPECT_NE(texts.end(),
              std::find(texts.begin(), texts.end(), "No print channel settings imported"))
        << c.what;
    // A damaged file is reported as kept; an empty one holds nothing to keep.
    EXPECT_EQ(!c.content.empty(), texts.back().rfind("ERROR The channel file ", 0) == 0) << c.what;
    EXPECT_EQ(0, kernel.ChannelCount()) << c.what;
    EXPECT_EQ(1u, kernel.ChannelTable().Capacity()) << c.what;
    EXPECT_EQ(0, kernel.ChannelTable()[0].Active) << c.what;
  }
}

// The header's count is kept, while only whole records are taken from the file.
TEST_F(ChannelFileFixture, ShortFileKeepsTheCountWithZeroRecords) {
  PrintChannel first = RandomRecord(5);
  first.Active = 1;
  PrintChannel second = RandomRecord(6);
  second.Active = 1;
  // The header promises three records; the file holds one and a half.
  WriteFileBytes(
      Apc(), HeaderText("408", "0003") + RecordBytes(first) + RecordBytes(second).substr(0, 9000));
  kernel.ReadSettings(false);
  const std::vector<std::string> texts = messages.TextsBeforeSystemCheck();
  ASSERT_GE(texts.size(), 2u);
  // The last text is the damaged-file error, so the import message comes just before it.
  EXPECT_EQ("3 Print channel settings imported", texts[texts.size() - 2]);
  EXPECT_EQ(3, kernel.ChannelCount());
  ASSERT_EQ(4u, kernel.ChannelTable().Capacity());
  EXPECT_EQ(RecordBytes(first), RecordBytes(kernel.ChannelTable()[0]));
  // The half record and the missing third record stay zero, as does the spare.
  for (std::size_t i = 1; i < 4; ++i)
    EXPECT_EQ(RecordBytes(PrintChannel::Zero()), RecordBytes(kernel.ChannelTable()[i])) << i;
}

TEST_F(ChannelFileFixture, EmptyAndMissingFilesLeaveOneZeroRecord) {
  // A header promising zero records is a whole file: zero channels and one zero record, with no
  // error.
  WriteFileBytes(Apc(), channelfile::FormatHeader(0));
  kernel.ReadSettings(true);
  EXPECT_EQ("0 Print channel settings imported", messages.Texts().back());
  EXPECT_EQ(0, kernel.ChannelCount());
  EXPECT_EQ(1u, kernel.ChannelTable().Capacity());

  std::filesystem::remove(Apc());
  messages.entries.clear();
  // Preset to 2, so that the missing file visibly resets the count to 0.
  StateOf(kernel).ChannelCount = 2;
  kernel.ReadSettings(true);
  // The file's age moved from a date to "missing", which is announced; nothing else is.
  EXPECT_EQ(std::vector<std::string>(
                {"ERROR Ini-file not found: " + dir.AppDirectory() + "Spoolwatcher.ini",
                 "Read updated apc-file data"}),
            messages.Texts());
  EXPECT_EQ(0, kernel.ChannelCount());
  EXPECT_EQ(1u, kernel.ChannelTable().Capacity());
  // A missing file has age -1.
  EXPECT_EQ(-1, StateOf(kernel).ChannelFileAge);
}

TEST_F(ChannelFileFixture, Version401IsConverted) {
  std::mt19937 rng(11);
  LegacyPrintChannel old[2] = {LegacyPrintChannel::Zero(), LegacyPrintChannel::Zero()};
  // Every legacy byte is random first; the fields below are then set over that.
  for (auto& o : old)
    for (std::size_t i = 0; i < LegacyPrintChannel::kSize; ++i)
      o.Bytes()[i] = static_cast<uint8_t>(rng());
  // Record 0: texts with a character beyond ASCII (a Latin-1 byte) and a folder that fills its
  // whole field without a terminator; driver settings for a printer nobody knows.
  std::memset(old[0].InputFolder.bytes.data(), 'a', 256);
  // The Latin-1 byte 0xE9 is expected back as U+00E9 in the converted text.
  old[0].ArchiveFolder.Set("/srv/arch\xE9");
  old[0].PrinterName.Set("No Such Printer 401");
  old[0].TextNote.Set("Note <N>");
  // A nonzero driver settings size for a printer that is not known; the conversion drops these
  // settings and logs it for channel 0.
  old[0].DriverSettingsSize.Set(156);
  // Record 1: empty texts and no driver settings.
  old[1].InputFolder.Set("");
  old[1].ArchiveFolder.Set("");
  old[1].PrinterName.Set("");
  old[1].TextNote.Set("");
  old[1].DriverSettingsSize.Set(0);
  WriteFileBytes(Apc(), HeaderText("401", "0002") + LegacyBytes(old[0]) + LegacyBytes(old[1]));

  // ReadSettings returns the number of channels read, here 2.
  EXPECT_EQ(2, kernel.ReadSettings(false));
  std::vector<std::string> expected = {
      "ERROR Ini-file not found: " + dir.AppDirectory() + "Spoolwatcher.ini",
      "Start converting print channel settings format to current version 4.08+ ...",
      "... special settings for print channel 0 deleted",
      "... 2 print channel setting(s) converted"};
  EXPECT_EQ(expected, messages.TextsBeforeSystemCheck());
  EXPECT_EQ(2, kernel.ChannelCount());
  // Two converted channels plus the spare; the old table also has three places and keeps the
  // original legacy bytes.
  ASSERT_EQ(3u, kernel.ChannelTable().Capacity());
  ASSERT_EQ(3u, StateOf(kernel).OldChannelTable.Capacity());

  const PrintChannel& c0 = kernel.ChannelTable()[0];
  EXPECT_EQ(std::u16string(255, u'a'), c0.InputFolder.Get());
  EXPECT_EQ(u"/srv/arch\u00e9", c0.ArchiveFolder.Get());
  EXPECT_EQ(u"No Such Printer 401", c0.PrinterName.Get());
  EXPECT_EQ(u"Note <N>", c0.TextNote.Get());
  EXPECT_EQ(0, c0.DriverSettingsSize.Get()) << "dropped settings leave no size behind";
  for (std::size_t i = 0; i < 2; ++i) {
    const PrintChannel& c = kernel.ChannelTable()[i];
    EXPECT_EQ(LegacyBytes(old[i]), LegacyBytes(StateOf(kernel).OldChannelTable[i]));
    // These byte ranges are expected to be copied verbatim from the old layout to the new: 306
    // bytes from old offset 640 to new offset 1408, and 5 bytes from 1013 to 1717.
    EXPECT_EQ(0, std::memcmp(c.Bytes() + 1408, old[i].Bytes() + 640, 306)) << i;
    EXPECT_EQ(0, std::memcmp(c.Bytes() + 1717, old[i].Bytes() + 1013, 5)) << i;
    EXPECT_EQ(0, c.Bytes()[1714]) << i;
    EXPECT_EQ(0, c.Bytes()[1715]) << i;
    EXPECT_EQ(0, c.TextNotePosition) << i;
    EXPECT_EQ((std::array<uint8_t, 318>{}), c.Reserved2) << i;
  }
  const PrintChannel& c1 = kernel.ChannelTable()[1];
  EXPECT_EQ(u"", c1.InputFolder.Get());
  EXPECT_EQ(u"", c1.PrinterName.Get());
  // An empty text leaves the whole 512-byte field zero, not only its first character.
  EXPECT_EQ((std::array<uint8_t, 512>{}), c1.InputFolder.bytes) << "an empty text stays all zero";
  EXPECT_EQ(RecordBytes(PrintChannel::Zero()), RecordBytes(kernel.ChannelTable()[2]));

  // Reading a current file afterwards releases the old records.
  FillTable(1);
  ASSERT_TRUE(kernel.WriteChannelFile(false));
  kernel.ReadSettings(false);
  EXPECT_EQ(0u, StateOf(kernel).OldChannelTable.Capacity());
}

TEST_F(ChannelFileFixture, FailedWriteLeavesThePreviousFilesByteIdentical) {
  FillTable(3);
  ASSERT_TRUE(kernel.WriteChannelFile(false));
  SettingsValues values;
  ASSERT_TRUE(kernel.WriteSettingsFile(values));
  const std::string apcBefore = ReadFileBytes(Apc());
  const std::string iniBefore = ReadFileBytes(dir / "Spoolwatcher.ini");
  // Sorted file names of the folder, so a leftover temporary file shows up as an extra entry.
  auto folderEntries = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto entriesBefore = folderEntries();

  // Each write stops part-way at the size limit, after the temporary file got its first bytes.
  const struct {
    const char* what;
    rlim_t limit;
    std::function<bool()> write;
  } cases[] = {
      {"channel file", 30000,
       [&] {
         StateOf(kernel).ChannelTable[3] = RandomRecord(9);
         bool ok = kernel.WriteChannelFile(true);
         // The failed append must not count the spare record, so the count stays 3 and exactly one
         // error is logged.
         return !ok && kernel.ChannelCount() == 3 && messages.Texts().size() == 1 &&
                messages.Texts()[0].rfind("ERROR Channel file couldn't be saved: ", 0) == 0;
       }},
      {"settings file", 64,
       [&] {
         values.DefaultFileFolder = std::u16string(200, u'x');
         bool ok = kernel.WriteSettingsFile(values);
         return !ok && messages.Texts().size() == 1 &&
                messages.Texts()[0].rfind("ERROR Ini-file couldn't be saved: ", 0) == 0;
       }},
  };
  for (const auto& c : cases) {
    messages.entries.clear();
    EXPECT_TRUE(RunWithFileSizeLimit(c.limit, c.write))
        << c.what << ": the write must fail, say so, and not count the channel";
    // Both files must keep their earlier bytes exactly, which shows the failed write never
    // replaced them.
    EXPECT_EQ(apcBefore, ReadFileBytes(Apc())) << c.what;
    EXPECT_EQ(iniBefore, ReadFileBytes(dir / "Spoolwatcher.ini")) << c.what;
    EXPECT_EQ(entriesBefore, folderEntries()) << c.what << ": no temporary file is left behind";
  }
}

namespace {

// The damaged copies in the folder, by name.
std::vector<std::string> DamagedCopies(const TempDir& dir) {
  // Collects every entry whose name starts with the channel file's name followed by ".damaged-".
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
    std::string name = e.path().filename().string();
    if (name.rfind(kApc + ".damaged-", 0) == 0) names.push_back(name);
  }
  return names;
}

}  // namespace

// A file the reader could not read whole is copied aside, with one "ERROR" line, before the
// start-up save writes the channel file from what was read.
TEST_F(ChannelFileFixture, DamagedFilesAreKeptAsideBeforeASaveWritesOverThem) {
  const std::string record = RecordBytes(RandomRecord(7));
  LegacyPrintChannel legacy = LegacyPrintChannel::Zero();
  const struct {
    const char* what;
    std::string content;
    const char* reason;
  } cases[] = {
      {"unknown version", HeaderText("409", "0001") + record,
       "its header holds version 409 and channel count 1"},
      {"record cut off", HeaderText("408", "0003") + record + record.substr(0, 9000),
       "it ends inside record 2 of 3"},
      {"header cut off", HeaderText("408", "0003").substr(0, 64), "its header ends after 64 bytes"},
      {"bytes after the last record", HeaderText("408", "0001") + record + "tail",
       "4 bytes follow its last record"},
      {"old record cut off", HeaderText("401", "0002") + LegacyBytes(legacy),
       "it ends inside record 2 of 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own folder, so one case's copy cannot be counted in another case.
    TempDir folder;
    C_Kernel k(folder.AppDirectory());
    MessageRecorder got;
    got.Attach(k);
    WriteFileBytes(folder / kApc, c.content);
    // The copy's name is derived from the file's age, so it is computed here before the read, from
    // the same file the reader will see.
    const std::string copy =
        folder.AppDirectory() +
        channelfile::DamagedCopyName(platform::FileAge((folder / kApc).string()));
    k.ReadSettings(false);
    const std::vector<std::string> texts = got.TextsBeforeSystemCheck();
    EXPECT_EQ("ERROR The channel file " + folder.AppDirectory() + kApc +
                  " couldn't be read whole (" + c.reason + "); it is kept as " + copy,
              texts.back());
    // The copy holds the damaged file byte for byte.
    EXPECT_EQ(c.content, ReadFileBytes(copy));
    // The start-up save, and a second read of the same file, leave the copy as it was.
    k.ReadSettings(false);
    ASSERT_TRUE(k.WriteChannelFile(false));
    EXPECT_EQ(c.content, ReadFileBytes(copy));
    // The second read of the same file makes no second copy.
    EXPECT_EQ(1u, DamagedCopies(folder).size());
  }

  // Whole files are no reason for a copy.
  FillTable(2);
  ASSERT_TRUE(kernel.WriteChannelFile(false));
  kernel.ReadSettings(false);
  WriteFileBytes(Apc(), channelfile::FormatHeader(0));
  kernel.ReadSettings(false);
  EXPECT_TRUE(DamagedCopies(dir).empty());
  for (const std::string& text : messages.Texts())
    EXPECT_EQ(std::string::npos, text.find("couldn't be read whole")) << text;
}

// Where no copy can be made, the damaged file is not written over at all.
TEST_F(ChannelFileFixture, DamagedFileThatCannotBeKeptIsNotSavedOver) {
  // The header promises two records but only one follows.
  const std::string damaged = HeaderText("408", "0002") + RecordBytes(RandomRecord(3));
  WriteFileBytes(Apc(), damaged);
  // A folder in the copy's place: the copy fails.
  const std::filesystem::path copy =
      dir / channelfile::DamagedCopyName(platform::FileAge(Apc().string()));
  // A directory already occupying the copy's path makes the copy fail.
  std::filesystem::create_directory(copy);
  kernel.ReadSettings(false);
  const std::vector<std::string> texts = messages.TextsBeforeSystemCheck();
  EXPECT_EQ(0u, texts.back().find("ERROR The channel file " + Apc().string() +
                                  " couldn't be read whole (it ends inside record 2 of 2) and "
                                  "couldn't be kept as " +
                                  copy.string() + ": "))
      << texts.back();
  // The save is refused, and the damaged file keeps its bytes.
  EXPECT_FALSE(kernel.WriteChannelFile(false));
  EXPECT_EQ("ERROR Channel file couldn't be saved: the damaged file " + Apc().string() +
                " could not be kept aside and stays as it is",
            messages.Texts().back());
  EXPECT_EQ(damaged, ReadFileBytes(Apc()));

  // Once the copy can be made, saving works again.
  std::filesystem::remove(copy);
  // This read can now make the copy, so the following save is allowed.
  kernel.ReadSettings(false);
  EXPECT_EQ(damaged, ReadFileBytes(copy));
  EXPECT_TRUE(kernel.WriteChannelFile(false));
}
