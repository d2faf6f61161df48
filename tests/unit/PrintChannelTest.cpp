/*
 * Pins down the fixed byte layout of a PrintChannel record and the limits of its text fields, then
 * checks that a PrintChannelTable keeps one zeroed record beyond its count. The tests either write
 * through the typed fields and read back through Bytes(), or fill the raw bytes and read through
 * the fields. In both cases the two views of the same kSize-byte image are compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "kernel/PrintChannel.h"
#include "kernel/PrintChannelTable.h"

TEST(PrintChannel, ByteImageSurvivesWholeRecordCopyUnchanged) {
  // Every byte, reserved ones and ScanCountdown included, must come through a copy unchanged.
  std::mt19937 rng(7);
  PrintChannel original = PrintChannel::Zero();
  for (std::size_t i = 0; i < PrintChannel::kSize; ++i)
    original.Bytes()[i] = static_cast<uint8_t>(rng());
  // The random image goes through both the copy constructor and copy assignment before the
  // compare, and seed 7 gives the same bytes on every run.
  PrintChannel copy = original;
  PrintChannel assigned = PrintChannel::Zero();
  assigned = copy;
  EXPECT_EQ(0, std::memcmp(original.Bytes(), assigned.Bytes(), PrintChannel::kSize));
}

TEST(PrintChannel, FieldsLandAtTheirFileOffsets) {
  PrintChannel c = PrintChannel::Zero();
  c.InputFolder.Set(u"A");
  c.ArchiveFolder.Set(u"B");
  c.TextNote.Set(u"C");
  c.PrinterName.Set(u"D");
  c.StartSequence.Set("E");
  c.StopSequence.Set("F");
  c.Copies.Set(0x01020304);
  c.ScanCountdown.Set(-2);
  c.Active = 1;
  c.ActiveFromHour.Set("22");
  c.TextNotePosition = 'F';
  c.PdfNoFit = 1;
  c.DriverSettingsSize.Set(220);
  c.DriverSettings[0] = 0xAB;
  const uint8_t* b = c.Bytes();
  // The wide text fields hold UTF-16 units of two bytes: InputFolder has 256 units, or 512 bytes,
  // so ArchiveFolder starts at 512.
  EXPECT_EQ('A', b[0]);
  EXPECT_EQ('B', b[512]);
  EXPECT_EQ('C', b[1024]);
  EXPECT_EQ('D', b[1152]);
  // The second byte of the UTF-16 unit for 'D' is zero, which shows that the wide text is stored
  // little-endian.
  EXPECT_EQ(0, b[1153]);
  EXPECT_EQ('E', b[1408]);
  EXPECT_EQ('F', b[1536]);
  EXPECT_EQ(0x04, b[1664]);  // little-endian
  EXPECT_EQ(0x01, b[1667]);
  // -2 is 0xFFFFFFFE, so the low byte at 1672 is 0xFE and the high byte at 1675 is 0xFF.
  EXPECT_EQ(0xFE, b[1672]);
  EXPECT_EQ(0xFF, b[1675]);
  EXPECT_EQ(1, b[1686]);
  EXPECT_EQ('2', b[1704]);
  EXPECT_EQ('2', b[1705]);
  EXPECT_EQ('F', b[1716]);
  EXPECT_EQ(1, b[1721]);
  EXPECT_EQ(220, b[2040]);
  EXPECT_EQ(0xAB, b[2044]);
}

TEST(PrintChannel, TextFieldOfFullCapacityKeepsItsTerminator) {
  PrintChannel c = PrintChannel::Zero();
  // Filling the field with 0x41 first shows that Set writes the terminator at unit 255, rather
  // than finding a zero already left in the record.
  std::memset(c.InputFolder.bytes.data(), 0x41, c.InputFolder.bytes.size());
  std::u16string exact(255, u'x');
  c.InputFolder.Set(exact);
  EXPECT_EQ(exact, c.InputFolder.Get());
  EXPECT_EQ(u'x', c.InputFolder.At(254));
  EXPECT_EQ(0, c.InputFolder.At(255));

  // 300 units are cut to the 255 that leave room for the terminator; the 128-byte StartSequence
  // likewise keeps only 127 bytes of 200.
  c.InputFolder.Set(std::u16string(300, u'y'));
  EXPECT_EQ(std::u16string(255, u'y'), c.InputFolder.Get());
  EXPECT_EQ(0, c.InputFolder.At(255));

  c.StartSequence.Set(std::string(200, 'z'));
  EXPECT_EQ(std::string(127, 'z'), c.StartSequence.Get());
  EXPECT_EQ(0, c.StartSequence.bytes[127]);

  // A shorter text clears what a longer one left behind.
  c.TextNote.Set(u"long note text");
  c.TextNote.Set(u"ab");
  // "ab" takes 4 bytes as UTF-16, so every byte from index 4 on must be zero again.
  for (std::size_t i = 4; i < c.TextNote.bytes.size(); ++i) ASSERT_EQ(0, c.TextNote.bytes[i]) << i;
}

TEST(PrintChannel, UnterminatedFieldsFromAFileAreReadWithinTheField) {
  // A record read from a file may hold no terminator; reading stops at the field's end.
  PrintChannel c = PrintChannel::Zero();
  std::memset(c.Bytes(), 0x41, PrintChannel::kSize);
  // With no zero anywhere, each Get returns the field's full width: 256 units for InputFolder, 64
  // for TextNote and 6 bytes for ActiveFromHour.
  EXPECT_EQ(256u, c.InputFolder.Get().size());
  EXPECT_EQ(64u, c.TextNote.Get().size());
  EXPECT_EQ(128u, c.PrinterName.Get().size());
  EXPECT_EQ(128u, c.StartSequence.Get().size());
  EXPECT_EQ(6u, c.ActiveFromHour.Get().size());
  // At one past the field's end yields 0 instead of the next field's bytes.
  EXPECT_EQ(0, c.InputFolder.At(256));
}

TEST(PrintChannelTable, AlwaysHasRoomForOneMoreZeroRecord) {
  PrintChannelTable table;
  // An empty table already holds one record, and Reset(n) gives n + 1 records; the extra record is
  // zero, so index 3 after Reset(3) is inactive.
  EXPECT_EQ(1u, table.Capacity());
  table.Reset(3);
  EXPECT_EQ(4u, table.Capacity());
  EXPECT_EQ(0, table[3].Active);
  EXPECT_THROW(table[4], std::out_of_range);
  table[0].Active = 1;
  // Growing keeps what the existing records hold, and Reset(-1) falls back to the single spare
  // record.
  table.EnsureRoomFor(4);
  EXPECT_EQ(5u, table.Capacity());
  EXPECT_EQ(1, table[0].Active);
  table.Reset(-1);
  EXPECT_EQ(1u, table.Capacity());
}
