// Two writers of one application directory, each a kernel with its own view of the files, as the
// window and the shell are: every edit applies to what the file holds at that moment, waits while
// another holds the edit lock, and keeps the other writer's changes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "kernel/Kernel.h"
#include "platform/Lock.h"

namespace {

PrintChannel Named(const std::u16string& name) {
  PrintChannel c = PrintChannel::Zero();
  c.InputFolder.Set(name);
  c.Copies.Set(1);
  return c;
}

struct ChannelFileEdits : ::testing::Test {
  TempDir dir;
  C_Kernel window{dir.AppDirectory()};
  C_Kernel shell{dir.AppDirectory()};

  void SetUp() override {
    window.ReplaceChannels({Named(u"a"), Named(u"b"), Named(u"c")});
    ASSERT_TRUE(window.WriteChannelFile(false));
    shell.ReadSettings(true);
  }
  std::vector<std::u16string> FileNames() const {
    C_Kernel reader(dir.AppDirectory());
    reader.ReadSettings(true);
    std::vector<std::u16string> names;
    for (int32_t i = 0; i < reader.ChannelCount(); ++i)
      names.push_back(reader.Channel(i).InputFolder.Get());
    return names;
  }
};

TEST_F(ChannelFileEdits, EachEditKeepsWhatTheOtherWriterChangedMeanwhile) {
  // The shell deletes "a" and adds "d"; the window, still holding a, b, c, then saves "b".
  EXPECT_EQ(shell.DeleteChannelFromFile(0, shell.Channel(0)), 0);
  EXPECT_EQ(shell.AddChannelToFile(Named(u"d")), 2);
  PrintChannel changed = window.Channel(1);
  changed.Copies.Set(7);
  EXPECT_TRUE(window.ChannelFileChanged());
  EXPECT_EQ(window.OverwriteChannelInFile(1, window.Channel(1), changed), 0) << "b moved up";
  EXPECT_EQ(FileNames(), (std::vector<std::u16string>{u"b", u"c", u"d"}));
  EXPECT_EQ(window.ChannelCount(), 3) << "the window's table is the file's";
  EXPECT_EQ(window.Channel(0).Copies.Get(), 7);
  EXPECT_FALSE(window.ChannelFileChanged()) << "its own write is no change made elsewhere";

  // A channel changed or deleted elsewhere is not written over, nor deleted, by a stale view.
  const PrintChannel staleC = shell.Channel(1);
  EXPECT_EQ(window.DeleteChannelFromFile(1, window.Channel(1)), 1);
  std::vector<std::u16string> messages;
  shell.SetLogCallback([&](const std::u16string& text, int32_t) { messages.push_back(text); });
  EXPECT_EQ(shell.OverwriteChannelInFile(1, staleC, Named(u"c2")), -1);
  EXPECT_EQ(shell.DeleteChannelFromFile(1, staleC), -1);
  EXPECT_EQ(FileNames(), (std::vector<std::u16string>{u"b", u"d"}));
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back().rfind(u"ERROR Print channel 2 wasn't deleted", 0), 0u);
  shell.SetLogCallback(nullptr);
}

TEST_F(ChannelFileEdits, AnEditWaitsForTheLockAndThenAppliesToTheFileAsItIsThen) {
  auto held = platform::Lock::OnFolder(dir.Path().string(), 1000);
  ASSERT_TRUE(held);
  std::atomic<int32_t> added = -2;
  std::thread writer([&] { added = window.AddChannelToFile(Named(u"late")); });
  // The holder of the lock writes the file meanwhile; an edit that did not wait would be lost
  // under this write, one that waits applies to it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  shell.ReplaceChannels({Named(u"a"), Named(u"b"), Named(u"c"), Named(u"first")});
  ASSERT_TRUE(shell.WriteChannelFile(false));
  EXPECT_EQ(added.load(), -2) << "the edit did not wait for the lock";
  held->reset();
  writer.join();
  EXPECT_EQ(added.load(), 4);
  EXPECT_EQ(FileNames(), (std::vector<std::u16string>{u"a", u"b", u"c", u"first", u"late"}));
}

TEST_F(ChannelFileEdits, SettingsKeepWhatTheOtherWriterChanged) {
  const SettingsValues read = window.ReadSettingsValues();
  SettingsValues shellValues = shell.ReadSettingsValues();
  const SettingsValues shellBase = shellValues;
  shellValues.MaxCPUload = 80;
  ASSERT_TRUE(shell.UpdateSettingsFile(shellBase, shellValues));
  SettingsValues windowValues = read;
  windowValues.LogTime = true;
  const std::optional<SettingsValues> saved = window.UpdateSettingsFile(read, windowValues);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->MaxCPUload, 80);
  EXPECT_TRUE(saved->LogTime);
  EXPECT_EQ(*saved, window.ReadSettingsValues()) << "what the file holds";
}

}  // namespace
