/*
 * Checks that C_Kernel keeps all its state behind a single pointer to KernelState. Values given to
 * ApplySettings come back whole from Settings, and MaxLogSize also reaches the attached log.
 * ReplaceChannels installs the channel table together with one spare place after the last channel.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "KernelState.h"
#include "TempDir.h"
#include "kernel/Kernel.h"
#include "kernel/Log.h"

// Everything the kernel holds lives in its private part: a data member added to C_Kernel itself,
// public or not, breaks this build.
static_assert(sizeof(C_Kernel) == sizeof(std::unique_ptr<KernelState>),
              "C_Kernel holds its state in KernelState only");

namespace {

TEST(KernelState, SettingsGoInAndComeOutWhole) {
  TempDir dir;
  C_Kernel kernel(dir.AppDirectory());
  C_KLog log(kernel.AppDirectory() + "Spoolwatcher.log");
  kernel.AttachLog(&log);
  SettingsValues v;
  v.DefaultFileFolder = u"/srv/drop";
  v.DebugMode = true;
  v.StartUpCheck = true;
  v.MaxCPUload = 42;
  v.UseHQengine = true;
  v.MaxLogSize = 5000;
  v.LogDate = false;
  v.LogTime = true;
  v.LogFilename = true;
  v.LogPrinter = true;
  v.StartMinimized = true;
  kernel.ApplySettings(v);
  const SettingsValues back = kernel.Settings();
  EXPECT_EQ(back.DefaultFileFolder, v.DefaultFileFolder);
  EXPECT_EQ(back.MaxCPUload, 42);
  EXPECT_EQ(back.MaxLogSize, 5000);
  // ApplySettings hands MaxLogSize on to the attached log's MaxLines.
  EXPECT_EQ(log.MaxLines, 5000);
  EXPECT_TRUE(back.DebugMode && back.StartUpCheck && back.UseHQengine && back.LogTime &&
              back.LogFilename && back.LogPrinter && back.StartMinimized);
  EXPECT_FALSE(back.LogDate);
  // The log keeps its floor whatever the settings ask.
  v.MaxLogSize = 3;
  kernel.ApplySettings(v);
  // A request of 3 lines is raised to the floor of 100.
  EXPECT_EQ(log.MaxLines, 100);
  // The log is declared after the kernel and so is destroyed first. Detaching it here leaves the
  // kernel holding no pointer to a destroyed log.
  kernel.AttachLog(nullptr);
}

// With two channels, index 2 is the spare place and holds a zero channel. Index 3, past the spare,
// and index -1 both throw out_of_range.
TEST(KernelState, ReplacedChannelsCountAndKeepTheirSparePlace) {
  TempDir dir;
  C_Kernel kernel(dir.AppDirectory());
  PrintChannel a = PrintChannel::Zero();
  a.Copies.Set(3);
  kernel.ReplaceChannels({a, a});
  EXPECT_EQ(kernel.ChannelCount(), 2);
  EXPECT_EQ(kernel.Channel(1).Copies.Get(), 3);
  EXPECT_EQ(kernel.Channel(2).Copies.Get(), 0) << "the spare place after the last channel";
  EXPECT_THROW(kernel.Channel(3), std::out_of_range);
  EXPECT_THROW(kernel.Channel(-1), std::out_of_range);
  kernel.ReplaceChannels({});
  EXPECT_EQ(kernel.ChannelCount(), 0);
  // With no channels the table still has a capacity of 1: the spare place alone.
  EXPECT_EQ(kernel.ChannelTable().Capacity(), 1u);
}

}  // namespace
