// Channel activation, restore and the conversion of old 8-bit settings on the private spooler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fixtures.h"
#include "KernelState.h"
#include "TempDir.h"
#include "TestSpooler.h"
#include "WrappedSpooler.h"
#include "kernel/Kernel.h"
#include "platform/DevMode.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

using platform::PrinterAccess;
using platform::SettingsForm;
using testspooler::ScopedQueue;

namespace {

// First line logged when the printer cannot be opened for changing its defaults; the tests below
// expect it for an unknown queue, an unreachable spooler and a refused write right, each time
// followed by a second line with the cause.
const std::string kCannotOpen =
    "ERROR Couldn't change printer default settings! Check user privileges.";
// Logged when the channel's stored block is not the size of the block the driver reads now, and
// also when the driver's block is larger than a channel can hold.
const std::string kMismatch = "ERROR Printer driver settings structure does not match any more!";
// Logged when the printer opens but refuses the block it is given, both on activation and on
// restore.
const std::string kNotChanged = "ERROR Printer default settings couldn't be changed!";

// The real spooler, counting the printers opened through it.
class CountingSpooler : public testspooler::WrappedSpooler {
 public:
  using WrappedSpooler::WrappedSpooler;
  // Counts every opening before forwarding it, so a test can prove that a code path never touched
  // a printer.
  platform::Result<std::unique_ptr<platform::Printer>> OpenPrinter(const std::string& name,
                                                                   PrinterAccess access) override {
    ++opened;
    return WrappedSpooler::OpenPrinter(name, access);
  }
  int opened = 0;
};

// Each test gets a fresh kernel in its own temporary application folder with a two-entry channel
// table. The fixture keeps a second spooler, separate from any the kernel is given, so tests read
// the printers' real defaults behind the kernel's back.
class DriverSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    kernel = std::make_unique<C_Kernel>(dir.AppDirectory());
    // The recorder is attached before any kernel call, so every message a test checks is captured.
    messages.Attach(*kernel);
    // Debug mode is needed for the "DEBUG-INFO" lines that the activation and restore tests
    // expect.
    StateOf(*kernel).DebugMode = true;
    StateOf(*kernel).ChannelCount = 2;
    StateOf(*kernel).ChannelTable.Reset(2);
    spooler = platform::MakeSystemSpooler();
  }

  // Returns an empty vector when the printer cannot be opened or read, so a failed read shows up
  // as a mismatch in a comparison rather than as a crash.
  std::vector<uint8_t> PrinterBlock(const std::string& queue,
                                    SettingsForm form = SettingsForm::Wide) {
    auto printer = spooler->OpenPrinter(queue, PrinterAccess::Normal).value_or(nullptr);
    if (!printer) return {};
    return printer->ReadSettings(form).value_or(std::vector<uint8_t>{});
  }

  // The printer's block with A5 paper, both sides and 300 dpi.
  std::vector<uint8_t> ChangedBlock(const std::string& queue,
                                    SettingsForm form = SettingsForm::Wide) {
    auto block = PrinterBlock(queue, form);
    auto fields = platform::ReadDevMode(block, form);
    // A failed parse fails the test but still returns the unchanged block, so the caller's
    // ASSERT_NE on the two blocks stops the test.
    EXPECT_TRUE(fields);
    if (!fields) return block;
    fields->paperSize = 11;
    fields->paperWidth = 1480;
    fields->paperLength = 2100;
    fields->formName = "A5";
    fields->duplex = platform::kDmDuplexVertical;
    // Print quality and vertical resolution are both set to 300.
    fields->printQuality = fields->yResolution = 300;
    platform::WriteDevMode(*fields, form, block);
    return block;
  }

  // The whole settings array is zeroed first, so bytes beyond the new block never keep an earlier
  // block's data. The block must fit in DriverSettings, because std::copy does not check bounds.
  void SetChannel(int index, const std::string& printer, const std::vector<uint8_t>& block) {
    PrintChannel& c = StateOf(*kernel).ChannelTable[static_cast<std::size_t>(index)];
    c.PrinterName.Set(platform::Utf8ToUtf16(printer));
    c.Copies.Set(1);
    c.DriverSettings.fill(0);
    std::copy(block.begin(), block.end(), c.DriverSettings.begin());
    c.DriverSettingsSize.Set(static_cast<int32_t>(block.size()));
  }

  // Returns the kernel's saved-defaults slot, cut to its recorded size; a negative size gives an
  // empty vector.
  std::vector<uint8_t> Saved() const {
    return std::vector<uint8_t>(StateOf(*kernel).SavedDriverSettings.begin(),
                                StateOf(*kernel).SavedDriverSettings.begin() +
                                    std::max(StateOf(*kernel).SavedDriverSettingsSize, 0));
  }

  // A job without options on the queue, as captured.
  testspooler::CapturedJob PrintPlainJob(const std::string& queue) {
    // The job is sent without options, so the media and sides the spooler records for it come from
    // the queue's current defaults.
    auto printer = spooler->OpenPrinter(queue, PrinterAccess::Normal).value_or(nullptr);
    EXPECT_TRUE(printer);
    if (!printer) return {};
    auto document =
        printer->StartDocument("Spoolwatch File", platform::DocumentFormat::Raw).value_or(nullptr);
    EXPECT_TRUE(document && document->Write("data", 4) && document->End());
    if (!document) return {};
    // On any failure an empty CapturedJob is returned, so the Option checks fail rather than the
    // test crashing.
    return testspooler::WaitForJob(queue, document->JobId()).value_or(testspooler::CapturedJob{});
  }

  TempDir dir;
  std::unique_ptr<C_Kernel> kernel;
  MessageRecorder messages;
  std::unique_ptr<platform::Spooler> spooler;
};

TEST_F(DriverSettingsTest, ActivationWritesTheDefaultsOnceAndASecondPassForgetsTheOldOnes) {
  ScopedQueue queue(ScopedQueue::Kind::Pdf);
  ASSERT_TRUE(queue.Created());
  // Read before the channel is activated: this is the block that activation must save and restore
  // must bring back.
  const auto original = PrinterBlock(queue.Name());
  const auto channelBlock = ChangedBlock(queue.Name());
  // Without a real difference the later checks could not tell whether activation wrote anything.
  ASSERT_NE(original, channelBlock);
  SetChannel(1, queue.Name(), channelBlock);

  ASSERT_TRUE(kernel->ActivateChannel(1));
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"DEBUG-INFO Printer settings changed"});
  EXPECT_EQ(PrinterBlock(queue.Name()), channelBlock);
  // Activation keeps the printer's previous defaults and the printer's name, so
  // RestoreDriverSettings can put them back later.
  EXPECT_EQ(Saved(), original);
  EXPECT_EQ(StateOf(*kernel).SavedDriverPrinter, platform::Utf8ToUtf16(queue.Name()));
  EXPECT_EQ(kernel->CurrentChannel().DriverSettingsSize.Get(),
            static_cast<int32_t>(channelBlock.size()));

  // The captured job shows that the spooler itself now applies A5 and long-edge duplex to jobs
  // without options.
  auto job = PrintPlainJob(queue.Name());
  EXPECT_EQ(job.Option("media"), "iso_a5_148x210mm");
  EXPECT_EQ(job.Option("sides"), "two-sided-long-edge");

  messages.entries.clear();
  // The printer already holds the channel's block, so the second activation logs nothing and
  // clears the saved slot. With size 0 there is nothing left to restore, and the printer keeps the
  // channel's block.
  ASSERT_TRUE(kernel->ActivateChannel(1));
  EXPECT_TRUE(messages.entries.empty());
  EXPECT_EQ(StateOf(*kernel).SavedDriverSettingsSize, 0);
  EXPECT_FALSE(kernel->RestoreDriverSettings());
  EXPECT_EQ(PrinterBlock(queue.Name()), channelBlock);
}

TEST_F(DriverSettingsTest, RestorePutsThePreviousDefaultsBackOnce) {
  ScopedQueue queue(ScopedQueue::Kind::Pdf);
  ASSERT_TRUE(queue.Created());
  const auto original = PrinterBlock(queue.Name());
  SetChannel(0, queue.Name(), ChangedBlock(queue.Name()));
  ASSERT_TRUE(kernel->ActivateChannel(0));
  messages.entries.clear();

  // Restore writes the saved block back and then empties the slot, so a second restore returns
  // false.
  ASSERT_TRUE(kernel->RestoreDriverSettings());
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{"DEBUG-INFO Printer driver restored"});
  EXPECT_EQ(PrinterBlock(queue.Name()), original);
  EXPECT_EQ(StateOf(*kernel).SavedDriverSettingsSize, 0);
  // A plain job gets A4 again, which shows that the earlier defaults are in effect for the
  // spooler.
  EXPECT_EQ(PrintPlainJob(queue.Name()).Option("media"), "iso_a4_210x297mm");
  EXPECT_FALSE(kernel->RestoreDriverSettings());
}

TEST_F(DriverSettingsTest, SizeMismatchChangesNothing) {
  ScopedQueue queue(ScopedQueue::Kind::Pdf);
  ASSERT_TRUE(queue.Created());
  const auto original = PrinterBlock(queue.Name());
  // Settings captured before the driver gained an option.
  auto captured = ChangedBlock(queue.Name());
  // Replacing the queue's PPD changes the size of the driver's settings block, so the captured
  // block no longer matches.
  ASSERT_TRUE(testspooler::RunTool("lpadmin -p " + queue.Name() + " -P " +
                                   testspooler::PpdPath("spoolwatch-pdf-updated.ppd").string()));
  const auto updated = PrinterBlock(queue.Name());
  ASSERT_NE(updated.size(), captured.size());
  SetChannel(0, queue.Name(), captured);
  StateOf(*kernel).SavedDriverSettingsSize = 3;  // a marker: the slot must stay as it is

  // Activation fails with the mismatch line only, and it leaves the printer's defaults and the
  // marked slot as they were.
  EXPECT_FALSE(kernel->ActivateChannel(0));
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kMismatch});
  EXPECT_EQ(PrinterBlock(queue.Name()), updated);
  EXPECT_EQ(StateOf(*kernel).SavedDriverSettingsSize, 3);

  // A restore of settings of the old size is refused the same way.
  messages.entries.clear();
  std::copy(original.begin(), original.end(), StateOf(*kernel).SavedDriverSettings.begin());
  StateOf(*kernel).SavedDriverSettingsSize = static_cast<int32_t>(original.size());
  StateOf(*kernel).SavedDriverPrinter = platform::Utf8ToUtf16(queue.Name());
  // The saved block has the old size, so restore refuses it the same way and keeps the slot, so
  // the data is not lost.
  EXPECT_FALSE(kernel->RestoreDriverSettings());
  EXPECT_EQ(messages.Texts(), std::vector<std::string>{kMismatch});
  EXPECT_EQ(PrinterBlock(queue.Name()), updated);
  EXPECT_EQ(StateOf(*kernel).SavedDriverSettingsSize, static_cast<int32_t>(original.size()));
}

TEST_F(DriverSettingsTest, ChannelWithoutSettingsNeverOpensItsPrinter) {
  // The kernel owns the counting spooler; the raw pointer stays valid for the whole test because
  // the kernel outlives the loop.
  auto counting = std::make_unique<CountingSpooler>(platform::MakeSystemSpooler());
  CountingSpooler* spy = counting.get();
  kernel->UseSpooler(std::move(counting));
  // A zero or negative size means the channel has no settings of its own. Activation then succeeds
  // without opening any printer, leaves the saved slot alone, and clamps the kernel's copy: size
  // to 0, copies from 0 up to 1, border dots from -4 up to 0.
  for (int32_t size : {0, -1, -16384}) {
    SCOPED_TRACE(size);
    // The reference is taken again on each pass, before the fields are set.
    PrintChannel& c = StateOf(*kernel).ChannelTable[0];
    c.PrinterName.Set(u"pdf");
    c.DriverSettingsSize.Set(size);
    c.Copies.Set(0);
    c.BorderDots.Set(-4);
    StateOf(*kernel).SavedDriverSettingsSize = 7;
    EXPECT_TRUE(kernel->ActivateChannel(0));
    EXPECT_EQ(spy->opened, 0);
    EXPECT_EQ(StateOf(*kernel).SavedDriverSettingsSize, 7);
    EXPECT_EQ(kernel->CurrentChannel().DriverSettingsSize.Get(), 0);
    EXPECT_EQ(kernel->CurrentChannel().Copies.Get(), 1);
    EXPECT_EQ(kernel->CurrentChannel().BorderDots.Get(), 0);
    // Only the kernel's copy is raised; the table keeps what the channel file said.
    EXPECT_EQ(c.DriverSettingsSize.Get(), size);
  }
  EXPECT_TRUE(messages.entries.empty());
}

TEST_F(DriverSettingsTest, UnreachablePrintersFailWithTheirMessagesAndACause) {
  const auto block = PrinterBlock("pdf");
  ASSERT_FALSE(block.empty());
  SetChannel(0, "no-such-printer", block);
  // An unknown queue name fails activation with two lines: the fixed one and a cause that contains
  // "not found".
  EXPECT_FALSE(kernel->ActivateChannel(0));
  auto texts = messages.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], kCannotOpen);
  EXPECT_NE(texts[1].find("not found"), std::string::npos) << texts[1];

  // cupsd not running: the same failure, with a cause that names the spooler.
  messages.entries.clear();
  SetChannel(0, "pdf", block);
  // From here on the kernel talks to a spooler address where nothing answers; the cause line must
  // name cupsd.
  kernel->UseSpooler(platform::MakeSystemSpooler(testspooler::DeadAddress()));
  EXPECT_FALSE(kernel->ActivateChannel(0));
  texts = messages.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], kCannotOpen);
  EXPECT_NE(texts[1].find("cupsd"), std::string::npos) << texts[1];

  messages.entries.clear();
  // Only the slot's size and printer name are set, which is enough to make restore try to open
  // "pdf" on the dead spooler.
  StateOf(*kernel).SavedDriverSettingsSize = static_cast<int32_t>(block.size());
  StateOf(*kernel).SavedDriverPrinter = u"pdf";
  EXPECT_FALSE(kernel->RestoreDriverSettings());
  texts = messages.Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], "ERROR Couldn't open printer to restore driver settings!");
  // A restore that cannot reach the printer keeps the slot, so a later restore can still try.
  EXPECT_EQ(StateOf(*kernel).SavedDriverSettingsSize, static_cast<int32_t>(block.size()));
}

TEST_F(DriverSettingsTest, FailedWritesAreReportedAndRestoreKeepsTheSlot) {
  ScopedQueue queue(ScopedQueue::Kind::Pdf);
  ASSERT_TRUE(queue.Created());
  const auto original = PrinterBlock(queue.Name());
  // Settings of the right size that the driver refuses: a paper tray it does not have.
  auto refused = original;
  ASSERT_TRUE(testspooler::SetPrivateEntry(refused, "InputSlot", "Tray9"));
  SetChannel(0, queue.Name(), refused);
  // A refused write does not fail activation: it returns true, logs the refusal with a cause
  // naming Tray9, and leaves the printer unchanged.
  EXPECT_TRUE(kernel->ActivateChannel(0));
  auto texts = messages.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], kNotChanged);
  EXPECT_NE(texts[1].find("Tray9"), std::string::npos) << texts[1];
  EXPECT_EQ(PrinterBlock(queue.Name()), original);
  // The previous defaults were saved before the write was tried, so the slot holds them even
  // though the write failed.
  EXPECT_EQ(Saved(), original);

  messages.entries.clear();
  // The refused block has the same size as the original, so the slot's recorded size stays valid
  // after the copy.
  std::copy(refused.begin(), refused.end(), StateOf(*kernel).SavedDriverSettings.begin());
  EXPECT_FALSE(kernel->RestoreDriverSettings());
  texts = messages.Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts[0], kNotChanged);
  EXPECT_EQ(StateOf(*kernel).SavedDriverSettingsSize, static_cast<int32_t>(refused.size()));
}

// The real printer, except that the spooler refuses the caller the right to change its defaults,
// as CUPS does ("forbidden", "not authorized") for a user who may not administer the queue.
struct PrinterWithoutAdminRight : testspooler::WrappedPrinter {
  using WrappedPrinter::WrappedPrinter;
  // Every write is refused as access denied; reads pass through to the real printer.
  platform::Result<void> WriteSettings(const std::vector<uint8_t>&, SettingsForm) override {
    return platform::Error{platform::ErrorCode::AccessDenied, 0, "forbidden"};
  }
};
using SpoolerWithoutAdminRight = testspooler::SpoolerWrappingPrinters<PrinterWithoutAdminRight>;

TEST_F(DriverSettingsTest, MissingRightToChangeTheDefaultsHoldsThePass) {
  ScopedQueue queue(ScopedQueue::Kind::Pdf);
  ASSERT_TRUE(queue.Created());
  const auto original = PrinterBlock(queue.Name());
  SetChannel(0, queue.Name(), ChangedBlock(queue.Name()));
  kernel->UseSpooler(std::make_unique<SpoolerWithoutAdminRight>(platform::MakeSystemSpooler()));
  // A refused right fails activation: the fixed line is followed by the error text as the spooler
  // reports it, and no defaults are saved.
  EXPECT_FALSE(kernel->ActivateChannel(0));
  auto texts = messages.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], kCannotOpen);
  EXPECT_EQ(texts[1], "ERROR Forbidden");
  EXPECT_EQ(PrinterBlock(queue.Name()), original);
  // Nothing was changed, so there is nothing to restore.
  EXPECT_EQ(StateOf(*kernel).SavedDriverSettingsSize, 0);
  EXPECT_FALSE(kernel->RestoreDriverSettings());
}

TEST_F(DriverSettingsTest, DriverAboveTheChannelLimitIsRefused) {
  // The PPD with 200 extra options makes the driver's block larger than a channel can store.
  WriteFileBytes(dir / "big.ppd", testspooler::PpdWithExtraOptions(200));
  ScopedQueue queue(ScopedQueue::Kind::Pdf);
  ASSERT_TRUE(queue.Created());
  // Read before the driver is replaced, so this block has the old, smaller size.
  const auto small = PrinterBlock(queue.Name());
  ASSERT_TRUE(
      testspooler::RunTool("lpadmin -p " + queue.Name() + " -P " + (dir / "big.ppd").string()));
  SetChannel(0, queue.Name(), small);
  EXPECT_FALSE(kernel->ActivateChannel(0));
  auto texts = messages.Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], kMismatch);
  // The cause line must state the channel limit of 16384.
  EXPECT_NE(texts[1].find("16384"), std::string::npos) << texts[1];
}

TEST_F(DriverSettingsTest, OldEightBitSettingsAreTranslatedByThePrintersDriver) {
  ScopedQueue queue(ScopedQueue::Kind::Pdf);
  ASSERT_TRUE(queue.Created());
  const auto originalWide = PrinterBlock(queue.Name());
  const auto oldBlock = ChangedBlock(queue.Name(), SettingsForm::Narrow);
  // The narrow block must be exactly 64 bytes shorter than the wide one; the conversion check
  // below depends on that difference.
  ASSERT_EQ(oldBlock.size(), originalWide.size() - 64);

  StateOf(*kernel).OldChannelTable.Reset(2);
  // Fills an old-table entry with an 8-bit name and block, and gives the new table the same name
  // in UTF-16, which conversion looks up.
  auto setOld = [&](int i, const std::string& printer, const std::vector<uint8_t>& block) {
    LegacyPrintChannel& old = StateOf(*kernel).OldChannelTable[static_cast<std::size_t>(i)];
    old.PrinterName.Set(printer);
    std::copy(block.begin(), block.end(), old.DriverSettings.begin());
    old.DriverSettingsSize.Set(static_cast<int32_t>(block.size()));
    StateOf(*kernel).ChannelTable[static_cast<std::size_t>(i)].PrinterName.Set(
        platform::Utf8ToUtf16(printer));
  };
  setOld(0, queue.Name(), oldBlock);
  // Conversion runs through the printer's driver. The result must equal ConvertDevMode's own
  // output, be 64 bytes longer, keep the A5 form name, and carry the queue as the device name.
  ASSERT_TRUE(kernel->ConvertLegacyDriverSettings(0));
  const PrintChannel& converted = kernel->ChannelTable()[0];
  ASSERT_EQ(converted.DriverSettingsSize.Get(), static_cast<int32_t>(oldBlock.size() + 64));
  std::vector<uint8_t> wide(converted.DriverSettings.begin(),
                            converted.DriverSettings.begin() + converted.DriverSettingsSize.Get());
  EXPECT_EQ(wide, platform::ConvertDevMode(oldBlock, SettingsForm::Narrow, SettingsForm::Wide));
  auto fields = platform::ReadDevMode(wide, SettingsForm::Wide);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->formName, "A5");
  EXPECT_EQ(fields->deviceName, queue.Name());
  // The printer keeps its own defaults.
  EXPECT_EQ(PrinterBlock(queue.Name()), originalWide);

  // Settings of another size, or of a printer that is gone, are dropped.
  auto shorter = oldBlock;
  shorter.pop_back();
  setOld(1, queue.Name(), shorter);
  // The size is set to 99 first, so the check below proves that a failed conversion clears it to
  // 0.
  StateOf(*kernel).ChannelTable[1].DriverSettingsSize.Set(99);
  EXPECT_FALSE(kernel->ConvertLegacyDriverSettings(1));
  EXPECT_EQ(kernel->ChannelTable()[1].DriverSettingsSize.Get(), 0);
  setOld(1, "no-such-printer", oldBlock);
  EXPECT_FALSE(kernel->ConvertLegacyDriverSettings(1));
  EXPECT_EQ(kernel->ChannelTable()[1].DriverSettingsSize.Get(), 0);
  EXPECT_EQ(PrinterBlock(queue.Name()), originalWide);
  // Dropped settings are not logged: the whole test expects no message.
  EXPECT_TRUE(messages.entries.empty());
}

}  // namespace
