#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "KernelState.h"
#include "TempDir.h"
#include "kernel/Kernel.h"
#include "platform/Lock.h"
#include "platform/Text.h"

namespace {

// A kernel with one channel whose folder is empty text: a pass over it ends at once.
struct ScanningState : ::testing::Test {
  TempDir dir;
  C_Kernel kernel{dir.AppDirectory()};

  ScanningState() {
    StateOf(kernel).ChannelCount = 1;
    StateOf(kernel).ChannelTable.Reset(1);
  }
};

TEST_F(ScanningState, TestScanSetsTheScanningStateAroundThePassOnly) {
  kernel.RequestStop();
  std::vector<std::pair<bool, bool>> seen;  // ScanningActive, StopRequested at each change
  kernel.ScanChannelForTest(
      0, [&] { seen.emplace_back(kernel.ScanningActive(), kernel.StopRequested()); });
  EXPECT_EQ((std::vector<std::pair<bool, bool>>{{true, false}, {false, false}}), seen);
  EXPECT_FALSE(kernel.ScanningActive());

  // A pass that throws leaves no scanning state behind.
  EXPECT_THROW(kernel.ScanChannelForTest(5, nullptr), std::out_of_range);
  EXPECT_FALSE(kernel.ScanningActive());
}

TEST_F(ScanningState, StopRequestEndsTheScanningLoopAndIsClearedByIt) {
  kernel.SetLogCallback([this](const std::u16string& text, int32_t) {
    if (text.rfind(u"Print channel scanning started", 0) == 0) {
      EXPECT_TRUE(kernel.ScanningActive());
      kernel.RequestStop();
    }
  });
  kernel.StartScanning();
  EXPECT_FALSE(kernel.ScanningActive());
  EXPECT_FALSE(kernel.StopRequested());
}

TEST_F(ScanningState, ASecondScannerOfTheSameApplicationDirectoryDoesNotStart) {
  // Another process scans these channels: it holds the scanning lock on Temp.
  std::filesystem::create_directories(dir / "Temp");
  auto other = platform::Lock::OnFolder((dir / "Temp").string(), 1000);
  ASSERT_TRUE(other);
  std::vector<std::u16string> lines;
  kernel.SetLogCallback([&](const std::u16string& text, int32_t) {
    lines.push_back(text);
    // A loop that started anyway ends at once, so the test does too.
    if (text.rfind(u"Print channel scanning started", 0) == 0) kernel.RequestStop();
  });
  EXPECT_TRUE(kernel.ScannedElsewhere());
  kernel.StartScanning();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(),
            u"ERROR Print channel scanning not started: another instance (the "
            u"service or a desktop instance) already scans the channels of " +
                platform::Utf8ToUtf16(dir.AppDirectory()));
  EXPECT_FALSE(kernel.ScanningActive());

  // Once the other one has stopped, this one scans, and holds the lock while it does.
  other->reset();
  EXPECT_FALSE(kernel.ScannedElsewhere());
  C_Kernel third{dir.AppDirectory()};
  kernel.SetLogCallback([&](const std::u16string& text, int32_t) {
    if (text.rfind(u"Print channel scanning started", 0) != 0) return;
    EXPECT_TRUE(third.ScannedElsewhere());
    kernel.RequestStop();
  });
  kernel.StartScanning();
  EXPECT_FALSE(third.ScannedElsewhere()) << "the lock outlived the scanning";
}

TEST_F(ScanningState, FailureEscapingTheLoopLeavesNoScanningState) {
  kernel.SetLogCallback([this](const std::u16string& text, int32_t) {
    if (text.rfind(u"Print channel scanning started", 0) == 0) {
      kernel.RequestStop();
      throw std::runtime_error("injected");
    }
  });
  EXPECT_THROW(kernel.StartScanning(), std::runtime_error);
  EXPECT_FALSE(kernel.ScanningActive());
  EXPECT_FALSE(kernel.StopRequested());
}

}  // namespace
