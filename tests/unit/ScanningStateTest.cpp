#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "KernelState.h"
#include "TempDir.h"
#include "kernel/Kernel.h"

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
