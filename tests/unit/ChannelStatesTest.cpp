// Each channel's state as read from its folders: the files that wait, and the held copies that
// are its own among those of every channel.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "TempDir.h"
#include "kernel/Kernel.h"
#include "platform/Text.h"
#include "printing/HeldCopies.h"

namespace {

namespace fs = std::filesystem;

TEST(ChannelStates, WaitingFilesAndHeldCopiesBelongToTheirChannel) {
  TempDir dir;
  C_Kernel kernel(dir.AppDirectory());
  const std::string in1 = (dir / "in1").string();
  const std::string in2 = (dir / "in2").string();
  const std::string in3 = (dir / "in3").string();
  // Two channels print on one printer; the third's copy was held before folders were kept.
  kernel.ReplaceChannels({ScannedChannel(in1 + "/", "q"), ScannedChannel(in2 + "/", "q"),
                          ScannedChannel(in3 + "/", "old")});
  fs::create_directories(in1);
  fs::create_directories(in3);
  WriteFileBytes(fs::path(in1) / "a.prn", "a");
  WriteFileBytes(fs::path(in1) / "b.prn", "b");
  // Passed over by the scan, so no waiting file.
  WriteFileBytes(fs::path(in1) / "Thumbs.db", "t");

  ASSERT_TRUE(kernel.EnsureTempFolder());
  HeldCopies held(kernel);
  ASSERT_TRUE(held.EnsureSentFolder());
  const auto hold = [&](const std::u16string& printer, const std::string& folder) {
    const fs::path work = dir / "Temp" / "printfile.prn";
    WriteFileBytes(work, "job");
    const platform::Result<void> taken =
        held.Hold(work.string(), printer, u"x.prn", platform::Utf8ToUtf16(folder), {7}, {});
    ASSERT_TRUE(taken) << taken.error().text;
  };
  hold(u"q", in1);
  hold(u"old", "");
  fs::create_directories(dir / "Failed");
  WriteFileBytes(dir / "Failed" / "f.prn", "failed");

  const std::vector<ChannelState> states = kernel.ChannelStates();
  ASSERT_EQ(3u, states.size());
  EXPECT_EQ(std::optional<int32_t>(2), states[0].waitingFiles);
  // A folder that is missing cannot tell what waits.
  EXPECT_EQ(std::nullopt, states[1].waitingFiles);
  EXPECT_EQ(std::optional<int32_t>(0), states[2].waitingFiles);
  EXPECT_EQ(1, states[0].heldCopies);
  EXPECT_EQ(0, states[1].heldCopies);
  EXPECT_EQ(1, states[2].heldCopies);
  for (const ChannelState& state : states) {
    EXPECT_TRUE(state.eventsKnown);
    EXPECT_FALSE(state.lastPrinted);
    EXPECT_EQ(1, state.failedFiles);
    EXPECT_EQ((dir / "Failed").string(), state.failedFolder);
  }
  // No channel: what they all share, nothing of a channel's own.
  const ChannelState none = kernel.StateOfChannel(3);
  EXPECT_EQ(std::nullopt, none.waitingFiles);
  EXPECT_EQ(0, none.heldCopies);
  EXPECT_EQ(1, none.failedFiles);
}

}  // namespace
