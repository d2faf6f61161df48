// A channel's driver settings on the Win32 spooler through the kernel: activating the channel
// writes its DEVMODE into the printer (SetPrinter level 2), where it is read back as the channel
// has it; the restore puts the printer's own back.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "KernelState.h"
#include "kernel/Kernel.h"
#include "platform/DevMode.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

namespace fs = std::filesystem;
using platform::PrinterAccess;
using platform::SettingsForm;

namespace {

std::vector<uint8_t> PrinterBlock(platform::Spooler& spooler, const std::string& queue) {
  auto printer = spooler.OpenPrinter(queue, PrinterAccess::Normal);
  EXPECT_TRUE(printer) << printer.error().text;
  if (!printer) return {};
  return (*printer)->ReadSettings(SettingsForm::Wide).value_or(std::vector<uint8_t>{});
}

TEST(WindowsDriverSettings, ChannelDevModeIsWrittenIntoThePrinterAndRestored) {
  const fs::path app =
      fs::temp_directory_path() / ("spoolwatch-devmode-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(app);
  auto spooler = platform::MakeSystemSpooler();
  const std::string queue = "pdf";
  const std::vector<uint8_t> original = PrinterBlock(*spooler, queue);
  ASSERT_FALSE(original.empty());

  // The channel's settings: the printer's, turned to landscape with three copies.
  std::vector<uint8_t> channelBlock = original;
  auto fields = platform::ReadDevMode(channelBlock, SettingsForm::Wide);
  ASSERT_TRUE(fields);
  ASSERT_NE(fields->orientation, platform::kDmOrientLandscape);
  fields->orientation = platform::kDmOrientLandscape;
  fields->copies = 3;
  platform::WriteDevMode(*fields, SettingsForm::Wide, channelBlock);
  ASSERT_NE(channelBlock, original);
  {
    C_Kernel kernel(platform::Utf16ToUtf8(app.u16string()) + "\\");
    KernelState& state = StateOf(kernel);
    state.ChannelCount = 1;
    state.ChannelTable.Reset(1);
    PrintChannel& channel = state.ChannelTable[0];
    channel.PrinterName.Set(platform::Utf8ToUtf16(queue));
    channel.Copies.Set(1);
    channel.DriverSettings.fill(0);
    std::copy(channelBlock.begin(), channelBlock.end(), channel.DriverSettings.begin());
    channel.DriverSettingsSize.Set(static_cast<int32_t>(channelBlock.size()));

    ASSERT_TRUE(kernel.ActivateChannel(0));
    // Another open of the printer reads what the spooler now holds.
    const std::vector<uint8_t> written = PrinterBlock(*spooler, queue);
    EXPECT_EQ(written, channelBlock);
    const auto readBack = platform::ReadDevMode(written, SettingsForm::Wide);
    ASSERT_TRUE(readBack);
    EXPECT_EQ(readBack->orientation, platform::kDmOrientLandscape);
    EXPECT_EQ(readBack->copies, 3);

    ASSERT_TRUE(kernel.RestoreDriverSettings());
    EXPECT_EQ(PrinterBlock(*spooler, queue), original);
    EXPECT_FALSE(kernel.RestoreDriverSettings()) << "restored once";
  }
  std::error_code ignored;
  fs::remove_all(app, ignored);
}

}  // namespace
