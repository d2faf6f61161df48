// The capture of a channel's driver settings around the print dialog, on the private spooler:
// the dialog starts from the channel's settings while the server stays as it was (default printer
// and printer defaults), the dialog's choices as a settings block, and the setup error codes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "TempDir.h"
#include "TestSpooler.h"
#include "kernel/DriverCapture.h"
#include "kernel/Kernel.h"
#include "platform/DevMode.h"
#include "platform/PrintChoices.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

using platform::PrinterAccess;
using platform::SettingsForm;
using testspooler::ScopedQueue;

namespace {

// Members are built in declaration order, so the default-printer lock comes first and is destroyed
// after every other member and after TearDown; SetUp and TearDown both run while it is held.
class DriverCaptureTest : public ::testing::Test {
 protected:
  // The kernel gets one system spooler and the fixture keeps a second, so the test reads the
  // server on its own and not through the kernel's state. Ready is asserted before anything is
  // built, and the default printer is read before any test changes it.
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    kernel = std::make_unique<C_Kernel>(dir.AppDirectory());
    kernel->UseSpooler(platform::MakeSystemSpooler());
    messages.Attach(*kernel);
    spooler = platform::MakeSystemSpooler();
    ASSERT_TRUE(queue.Created());
    // An empty string means the server had no default printer at the start; TearDown then restores
    // nothing.
    previousDefault = spooler->DefaultPrinter().value_or("");
    channel.PrinterName.Set(platform::Utf8ToUtf16(queue.Name()));
  }

  // Returns an empty block when the printer cannot be opened or its settings cannot be read, so
  // such a failure shows up as a mismatch in the comparisons and not as a crash.
  std::vector<uint8_t> PrinterBlock(const std::string& name) {
    auto printer = spooler->OpenPrinter(name, PrinterAccess::Normal).value_or(nullptr);
    if (!printer) return {};
    return printer->ReadSettings(SettingsForm::Wide).value_or(std::vector<uint8_t>{});
  }

  // The whole array is zeroed first so no bytes of an earlier, longer block stay past the new
  // size; the block must fit in DriverSettings, as the copy does not check its length.
  void SetChannelSettings(const std::vector<uint8_t>& block) {
    channel.DriverSettings.fill(0);
    std::copy(block.begin(), block.end(), channel.DriverSettings.begin());
    channel.DriverSettingsSize.Set(static_cast<int32_t>(block.size()));
  }

  // A negative stored size is clamped to zero and gives an empty block.
  std::vector<uint8_t> ChannelSettings() const {
    return std::vector<uint8_t>(
        channel.DriverSettings.begin(),
        channel.DriverSettings.begin() + std::max(channel.DriverSettingsSize.Get(), 0));
  }

  // Built from the printer's current block, so it has the size the driver expects and differs from
  // the printer's own settings only in orientation and paper.
  std::vector<uint8_t> LandscapeA5(const std::string& name) {
    return testspooler::LandscapeA5(PrinterBlock(name));
  }

  // The default printer of the test's start returns when it ends.
  void MakeDefault(const std::string& name) {
    // Why adds the spooler's reason to the failure message.
    auto set = spooler->SetDefaultPrinter(name);
    ASSERT_TRUE(set) << testspooler::Why(set);
  }
  // Runs before the members are destroyed, so the default is put back while the lock is still
  // held.
  void TearDown() override {
    if (!previousDefault.empty()) {
      EXPECT_TRUE(spooler->SetDefaultPrinter(previousDefault));
    }
  }

  // The tests set the default printer to see that the capture leaves it alone.
  testspooler::DefaultPrinterLock lock;
  TempDir dir;
  std::unique_ptr<C_Kernel> kernel;
  MessageRecorder messages;
  std::unique_ptr<platform::Spooler> spooler;
  ScopedQueue queue{ScopedQueue::Kind::Pdf};
  PrintChannel channel = PrintChannel::Zero();
  std::string previousDefault;
};

// The channel holds a landscape A5 block unlike the printer's own, so the test can tell whether
// the dialog starts from the channel's settings or from the printer's.
TEST_F(DriverCaptureTest, TheDialogSeesTheChannelsSettingsAndTheChoicesBecomeTheChannels) {
  MakeDefault("raw");
  const auto original = PrinterBlock(queue.Name());
  const auto captured = LandscapeA5(queue.Name());
  // If both blocks were equal, the checks below could not tell channel settings from printer
  // settings.
  ASSERT_NE(original, captured);
  SetChannelSettings(captured);
  {
    DriverCapture capture(*kernel, channel.PrinterName.Get(), channel);
    ASSERT_TRUE(capture.DialogAllowed());
    // While the dialog is open nothing on the server is changed: a program that ends now leaves
    // it as it was.
    EXPECT_EQ(spooler->DefaultPrinter().value_or(""), "raw");
    EXPECT_EQ(PrinterBlock(queue.Name()), original);
    ASSERT_TRUE(capture.DialogStart());
    EXPECT_EQ(capture.DialogStart()->orientation, platform::kDmOrientLandscape);
    EXPECT_EQ(capture.DialogStart()->formName, "A5");

    platform::PrintChoices choices;
    choices.orientation = platform::kDmOrientPortrait;
    choices.paperName = "Letter";
    choices.duplex = platform::kDmDuplexHorizontal;
    choices.color = platform::kDmColorMonochrome;
    choices.options = {{"InputSlot", "Tray2"}, {"Resolution", "300dpi"}, {"number-up", "2"}};
    // Take writes the choices into the channel's settings block; the first argument names the
    // printer whose settings receive them.
    ASSERT_TRUE(capture.Take(queue.Name(), choices, channel));
    EXPECT_TRUE(capture.ChoicesNotTaken().empty());
    EXPECT_TRUE(capture.SetupErrors().empty());
  }
  // These checks run after the capture has been destroyed, so they also cover anything its
  // destructor does to the server.
  EXPECT_EQ(spooler->DefaultPrinter().value_or(""), "raw");
  EXPECT_EQ(PrinterBlock(queue.Name()), original);
  EXPECT_TRUE(messages.entries.empty());

  auto taken = platform::ReadDevMode(ChannelSettings(), SettingsForm::Wide);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->orientation, platform::kDmOrientPortrait);
  EXPECT_EQ(taken->paperSize, 1);
  // Letter's 215.9 by 279.4 mm, in tenths of a millimetre as the settings block stores paper
  // sizes.
  EXPECT_EQ(taken->paperWidth, 2159);
  EXPECT_EQ(taken->paperLength, 2794);
  EXPECT_EQ(taken->formName, "Letter");
  EXPECT_EQ(taken->duplex, platform::kDmDuplexHorizontal);
  EXPECT_EQ(taken->color, platform::kDmColorMonochrome);
  EXPECT_EQ(taken->printQuality, 300);
  EXPECT_EQ(taken->yResolution, 300);

  // The block is one the printer takes as it is: activating the channel prints with the choices.
  kernel->ReplaceChannels({channel});
  ASSERT_TRUE(kernel->ActivateChannel(0));
  EXPECT_EQ(PrinterBlock(queue.Name()), ChannelSettings());
  const std::string ppd = testspooler::QueuePpdText(queue.Name());
  for (const char* line : {"*DefaultInputSlot: Tray2", "*DefaultPageSize: Letter",
                           "*DefaultDuplex: DuplexTumble", "*DefaultResolution: 300dpi"})
    EXPECT_NE(ppd.find(line), std::string::npos) << line;
}

// The fixture never calls SetChannelSettings here, so the channel starts with no driver settings
// of its own.
TEST_F(DriverCaptureTest, AChannelWithoutSettingsTakesThePrintersOwnDefaults) {
  const auto original = PrinterBlock(queue.Name());
  DriverCapture capture(*kernel, channel.PrinterName.Get(), channel);
  ASSERT_TRUE(capture.DialogAllowed());
  ASSERT_TRUE(capture.Take(queue.Name(), platform::PrintChoices{}, channel));
  EXPECT_TRUE(capture.SetupErrors().empty());
  EXPECT_EQ(ChannelSettings(), original);
  EXPECT_EQ(PrinterBlock(queue.Name()), original);
}

TEST_F(DriverCaptureTest, ChoicesTheSettingsCannotCarryAreNamedAndLeftOut) {
  // The capture is opened for "raw", but the second Take below goes to the PDF queue: each Take
  // uses the printer it is given.
  DriverCapture capture(*kernel, u"raw", channel);
  const auto rawBlock = PrinterBlock("raw");
  // A raw queue reports no duplex, colour or resolution default: those choices change nothing.
  platform::PrintChoices choices;
  choices.duplex = platform::kDmDuplexVertical;
  choices.color = platform::kDmColorMonochrome;
  choices.paperName = "Letter";
  choices.options = {{"Resolution", "300dpi"}};
  ASSERT_TRUE(capture.Take("raw", choices, channel));
  // Every choice here has no field in the raw queue's settings, so the channel ends up with the
  // raw block unchanged.
  EXPECT_EQ(ChannelSettings(), rawBlock);

  // A custom paper and an option the driver lacks are named; the rest is taken.
  choices = {};
  choices.orientation = platform::kDmOrientLandscape;
  choices.paperName = "Custom.100x100mm";
  choices.paperWidth = 1000;
  choices.paperLength = 1000;
  choices.options = {{"StapleLocation", "TopLeft"}, {"InputSlot", "Tray1"}};
  const auto before = PrinterBlock(queue.Name());
  ASSERT_TRUE(capture.Take(queue.Name(), choices, channel));
  // The unknown option is listed before the custom paper, and each entry is written as name=value
  // or as "paper" plus the paper name.
  EXPECT_EQ(capture.ChoicesNotTaken(),
            (std::vector<std::string>{"StapleLocation=TopLeft", "paper Custom.100x100mm"}));
  // The expected block is the printer's earlier block with only the tray and the orientation
  // changed, so the staple option and the custom paper must leave no trace in it.
  auto expected = before;
  ASSERT_TRUE(testspooler::SetPrivateEntry(expected, "InputSlot", "Tray1"));
  auto fields = platform::ReadDevMode(expected, SettingsForm::Wide);
  ASSERT_TRUE(fields);
  fields->orientation = platform::kDmOrientLandscape;
  platform::WriteDevMode(*fields, SettingsForm::Wide, expected);
  EXPECT_EQ(ChannelSettings(), expected);
}

TEST_F(DriverCaptureTest, SetupErrorsBeforeTheDialog) {
  // A PPD with 200 extra options gives a driver block too large to fit in a channel, which
  // produces error 104.
  WriteFileBytes(dir / "big.ppd", testspooler::PpdWithExtraOptions(200));
  ScopedQueue big(ScopedQueue::Kind::Pdf);
  ASSERT_TRUE(big.Created());
  ASSERT_TRUE(
      testspooler::RunTool("lpadmin -p " + big.Name() + " -P " + (dir / "big.ppd").string()));
  const auto original = PrinterBlock(queue.Name());
  // Tray9 does not exist on the driver, so opening the dialog with this block must not write it
  // anywhere, yet it reports no error.
  auto refused = original;  // a paper tray the driver does not have
  ASSERT_TRUE(testspooler::SetPrivateEntry(refused, "InputSlot", "Tray9"));
  const auto rawBlock = PrinterBlock("raw");
  // The "another size" case depends on the raw block and the PDF block differing in length.
  ASSERT_NE(rawBlock.size(), original.size());

  const struct {
    const char* what;
    std::string printer;
    std::vector<uint8_t> settings;
    bool dialog;
    std::vector<int32_t> errors;
  } cases[] = {
      {"no such printer", "no-such-printer", original, false, {101}},
      {"settings of another size", queue.Name(), rawBlock, true, {103}},
      {"settings the driver refuses: nothing is written", queue.Name(), refused, true, {}},
      {"driver too large for a channel", big.Name(), original, true, {104}},
  };
  // Each case resets the default printer and the channel's settings, then checks after the capture
  // is destroyed that the server, the printer and the channel are all as they were.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeDefault("raw");
    SetChannelSettings(c.settings);
    {
      DriverCapture capture(*kernel, platform::Utf8ToUtf16(c.printer), channel);
      EXPECT_EQ(capture.DialogAllowed(), c.dialog);
      EXPECT_EQ(Numbers(capture.SetupErrors()), c.errors);
    }
    EXPECT_EQ(spooler->DefaultPrinter().value_or(""), "raw");
    EXPECT_EQ(PrinterBlock(queue.Name()), original);
    EXPECT_EQ(ChannelSettings(), c.settings);
  }
  EXPECT_TRUE(messages.entries.empty());
}

// The driver changed while the dialog was open: its settings have another size now, so the
// choices go into the printer's new settings, and nothing needs putting back.
TEST_F(DriverCaptureTest, DriverChangedDuringTheDialogTakesItsNewSettings) {
  // The default is moved to raw so the final check can show the capture did not switch it to the
  // channel's printer.
  MakeDefault("raw");
  SetChannelSettings(LandscapeA5(queue.Name()));
  DriverCapture capture(*kernel, channel.PrinterName.Get(), channel);
  ASSERT_TRUE(capture.DialogAllowed());
  // The queue's PPD is replaced while the capture is alive, so Take finds a driver whose block
  // differs from the one the capture started with.
  ASSERT_TRUE(testspooler::RunTool("lpadmin -p " + queue.Name() + " -P " +
                                   testspooler::PpdPath("spoolwatch-pdf-updated.ppd").string()));
  const auto updated = PrinterBlock(queue.Name());
  // Without a size change this test would only repeat the ordinary path.
  ASSERT_NE(updated.size(), ChannelSettings().size());
  platform::PrintChoices choices;
  choices.orientation = platform::kDmOrientLandscape;
  ASSERT_TRUE(capture.Take(queue.Name(), choices, channel));
  EXPECT_TRUE(capture.SetupErrors().empty());
  ASSERT_EQ(ChannelSettings().size(), updated.size());
  auto taken = platform::ReadDevMode(ChannelSettings(), SettingsForm::Wide);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->orientation, platform::kDmOrientLandscape);
  // The printer keeps the new driver's own settings, since nothing was written to it before the
  // change.
  EXPECT_EQ(PrinterBlock(queue.Name()), updated);
  EXPECT_EQ(spooler->DefaultPrinter().value_or(""), "raw");
}

}  // namespace
