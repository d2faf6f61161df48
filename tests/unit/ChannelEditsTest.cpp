/*
 * Tests the kernel's in-memory edits of its channel table: deleting a channel, overwriting one,
 * and placing a new one in the spare record. Each test loads a table through the fixture's Load
 * and edits it. Most tests then read the result back through Names, which also checks that the
 * record after the last counted channel is still all zero. A placed channel counts only once
 * WriteChannelFile(true) has appended it, and after that the following index is free for the next
 * placement.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TempDir.h"
#include "kernel/Kernel.h"

namespace {

// A record that names itself by its input folder.
PrintChannel Named(const std::u16string& name) {
  // The fields start from the all-zero record, so only the input folder and the copy count differ
  // from it. For u"new", Copies becomes 3, the length of the name.
  PrintChannel c = PrintChannel::Zero();
  c.InputFolder.Set(name);
  c.Copies.Set(static_cast<int32_t>(name.size()));
  return c;
}

struct ChannelEdits : ::testing::Test {
  TempDir dir;
  C_Kernel kernel{dir.AppDirectory()};

  // Channels as the channel file leaves them: count records and a zero spare one.
  void Load(const std::vector<std::u16string>& names) {
    std::vector<PrintChannel> channels;
    for (const std::u16string& name : names) channels.push_back(Named(name));
    // ReplaceChannels takes the whole list at once, so every case starts from exactly these
    // records whatever an earlier case left behind.
    kernel.ReplaceChannels(channels);
  }
  // The channels' names, then "|" and the spare record's name (empty when it is zero).
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < kernel.ChannelCount(); ++i)
      names.push_back(kernel.ChannelTable()[static_cast<std::size_t>(i)].InputFolder.Get());
    // Index ChannelCount is in range because the table holds one spare record past the counted
    // channels. With three channels, the spare is at index 3.
    const PrintChannel& spare =
        kernel.ChannelTable()[static_cast<std::size_t>(kernel.ChannelCount())];
    names.push_back(u"|" + spare.InputFolder.Get());
    EXPECT_EQ(0, std::memcmp(spare.Bytes(), PrintChannel::Zero().Bytes(), PrintChannel::kSize))
        << "the spare record is zero-filled";
    return names;
  }
};

TEST_F(ChannelEdits, DeleteMovesTheLaterChannelsDownAndLowersTheCount) {
  struct Case {
    int32_t index;
    bool deleted;
    std::vector<std::u16string> after;
  };
  // Deleting index 0 of a, b, c moves b and c down to 0 and 1 and leaves count 2. Index 3 is the
  // spare record, and -1 and 1000 lie outside the table, so those deletes return false and change
  // nothing.
  const Case cases[] = {
      {0, true, {u"b", u"c", u"|"}},
      {1, true, {u"a", u"c", u"|"}},
      {2, true, {u"a", u"b", u"|"}},
      {3, false, {u"a", u"b", u"c", u"|"}},  // the spare place is no channel
      {-1, false, {u"a", u"b", u"c", u"|"}},
      {1000, false, {u"a", u"b", u"c", u"|"}},
  };
  for (const Case& c : cases) {
    // Reloaded for each case, so every delete starts from the same three channels.
    Load({u"a", u"b", u"c"});
    EXPECT_EQ(c.deleted, kernel.DeleteChannel(c.index)) << c.index;
    EXPECT_EQ(c.after, Names()) << c.index;
  }
}

TEST_F(ChannelEdits, DeletingEveryChannelLeavesAnEmptyTableWithItsSpareRecord) {
  Load({u"a", u"b"});
  EXPECT_TRUE(kernel.DeleteChannel(1));
  EXPECT_TRUE(kernel.DeleteChannel(0));
  EXPECT_EQ(0, kernel.ChannelCount());
  // With count 0, index 0 is only the spare record, so there is nothing left to delete.
  EXPECT_FALSE(kernel.DeleteChannel(0));
  EXPECT_EQ(std::vector<std::u16string>{u"|"}, Names());
}

TEST_F(ChannelEdits, OverwriteReplacesOnlyAnExistingChannel) {
  Load({u"a", u"b", u"c"});
  EXPECT_TRUE(kernel.OverwriteChannel(1, Named(u"new")));
  EXPECT_EQ((std::vector<std::u16string>{u"a", u"new", u"c", u"|"}), Names());
  // Index 3 is the spare place and 4 lies beyond the table; neither is a channel, so both
  // overwrites are refused.
  for (int32_t index : {-1, 3, 4}) {
    EXPECT_FALSE(kernel.OverwriteChannel(index, Named(u"x"))) << index;
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"new", u"c", u"|"}), Names()) << index;
  }
}

TEST_F(ChannelEdits, NewChannelWaitsInTheSpareRecordUntilTheFileCountsIt) {
  // Covers placement into an empty table, where the spare is index 0, and after two channels,
  // where it is index 2.
  for (int32_t count : {0, 2}) {
    Load(count == 0 ? std::vector<std::u16string>{} : std::vector<std::u16string>{u"a", u"b"});
    EXPECT_EQ(count, kernel.PlaceNewChannel(Named(u"new")));
    EXPECT_EQ(count, kernel.ChannelCount()) << "placing alone adds no channel";
    EXPECT_EQ(u"new", kernel.ChannelTable()[static_cast<std::size_t>(count)].InputFolder.Get());

    // Appending writes the spare record as a further channel and raises the count by one.
    ASSERT_TRUE(kernel.WriteChannelFile(true));
    EXPECT_EQ(count + 1, kernel.ChannelCount());
    EXPECT_EQ(u"new", kernel.ChannelTable()[static_cast<std::size_t>(count)].InputFolder.Get());
    // The next new channel has its place again, whether or not the file was read back.
    EXPECT_EQ(count + 1, kernel.PlaceNewChannel(Named(u"next")));
  }
}

}  // namespace
