// Capturing a channel's special driver settings on the private spooler: the dialog starts from the
// channel's settings, the choice becomes the channel's block in the spooler's own form, and the
// printer's defaults and the default printer stay as they were throughout.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QPushButton>
#include <QTimer>
#include <vector>

#include "KernelState.h"
#include "TabprintersSupport.h"
#include "TestSpooler.h"
#include "kernel/Kernel.h"
#include "platform/DevMode.h"
#include "platform/Spooler.h"
#include "platform/Text.h"
#include "tabprinters/DriverSettingsCapture.h"

using platform::PrinterAccess;
using platform::SettingsForm;
using testspooler::ScopedQueue;
using Block = std::vector<uint8_t>;

namespace {

// Copies only the first DriverSettingsSize bytes of the channel's fixed array; a negative size is
// clamped to 0 and gives an empty block.
Block BlockOf(const PrintChannel& c) {
  return Block(c.DriverSettings.begin(),
               c.DriverSettings.begin() + std::max(c.DriverSettingsSize.Get(), 0));
}

// The whole array is zeroed first, so bytes of an earlier, longer block cannot remain past the new
// size. The block must fit in DriverSettings, because std::copy does no bounds check.
void SetBlock(PrintChannel& c, const Block& block) {
  c.DriverSettings.fill(0);
  std::copy(block.begin(), block.end(), c.DriverSettings.begin());
  c.DriverSettingsSize.Set(static_cast<int32_t>(block.size()));
}

// A dialog standing in for the user: records what it was started from and what the server held
// while it was open, and answers with a prepared choice, or cancels.
struct ScriptedDialog {
  // Returned to the capture as it is; an empty optional is how the scripted user cancels.
  std::optional<PrintDialogChoice> answer;
  int shown = 0;
  QString printer;
  // The settings the capture opened the dialog with, or empty if it passed none.
  std::optional<platform::DevModeFields> start;
  Block printerSettingsWhileOpen;
  std::string defaultWhileOpen;
  // Must be set before the function from Fn() runs, because the callback dereferences it; SetUp
  // sets it from the kernel, so the dialog sees the same spooler the capture uses.
  platform::Spooler* spooler = nullptr;

  // The lambda captures this, so the ScriptedDialog must outlive every use of the returned
  // function; as a fixture member it lives for the whole test.
  PrintDialogFn Fn() {
    return
        [this](QWidget*, const QString& name, const std::optional<platform::DevModeFields>& from) {
          ++shown;
          printer = name;
          start = from;
          // Reading the default printer and the queue's settings inside the callback is what lets
          // tests check the server's state while the dialog was open; a missing default becomes
          // "".
          defaultWhileOpen = spooler->DefaultPrinter().value_or("");
          // If the printer cannot be opened, the value from an earlier call is left in place.
          if (auto p = spooler->OpenPrinter(name.toStdString(), PrinterAccess::Normal))
            printerSettingsWhileOpen = (*p)->ReadSettings(SettingsForm::Wide).value_or(Block{});
          return answer;
        };
  }
};

// Members are built in declaration order: lock, dir, queue, then the rest. The kernel is destroyed
// before the queue and the temporary directory, and the lock is released last.
class DriverSettingsCapture : public testing::Test {
 protected:
  // The test reads the default printer, which tests holding the lock change.
  testspooler::DefaultPrinterLock lock;
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    ASSERT_TRUE(queue.Created());
    // The kernel is built on the temporary directory, so each test starts from its own application
    // files.
    kernel = std::make_unique<C_Kernel>(dir.AppDirectory());
    dialog.spooler = kernel->PrintSpooler();
    // edit starts as a fresh channel aimed at the private queue; tests that need special settings
    // put a block into it with SetBlock.
    edit = TestChannel("/tmp", queue.Name());
  }

  // Gives an empty block when the printer cannot be opened or its settings cannot be read; callers
  // assert non-empty where an empty block would make a comparison meaningless.
  Block PrinterBlock(const std::string& name) {
    auto printer =
        kernel->PrintSpooler()->OpenPrinter(name, PrinterAccess::Normal).value_or(nullptr);
    return printer ? printer->ReadSettings(SettingsForm::Wide).value_or(Block{}) : Block{};
  }

  // The printer's block with A5 paper printed on both sides.
  Block A5Duplex() {
    // Starting from the queue's own block and writing the fields back into it keeps the driver's
    // size and private part, so the result is a block the printer could hold.
    Block block = PrinterBlock(queue.Name());
    auto fields = platform::ReadDevMode(block, SettingsForm::Wide);
    EXPECT_TRUE(fields);
    // When the block cannot be parsed, the failed expectation is recorded and the block is
    // returned unchanged, so the test goes on without these changes.
    if (!fields) return block;
    // paperSize 11 is what the test names A5 in the spooler's form, and 1480 x 2100 is A5's 148 x
    // 210 mm in tenths of a millimetre.
    fields->paperSize = 11;
    fields->formName = "A5";
    fields->paperWidth = 1480;
    fields->paperLength = 2100;
    fields->duplex = platform::kDmDuplexVertical;
    platform::WriteDevMode(*fields, SettingsForm::Wide, block);
    return block;
  }

  void Capture(const std::string& printer) {
    // The printer name is passed as UTF-16; every SetupError reported is appended to errors as its
    // integer code, in the order reported.
    CaptureDriverSettings(
        *kernel, platform::Utf8ToUtf16(printer), edit,
        [this](SetupError code) { errors.push_back(static_cast<int32_t>(code)); }, dialog.Fn(),
        nullptr);
  }

  TempDir dir;
  ScopedQueue queue{ScopedQueue::Kind::Pdf};
  std::unique_ptr<C_Kernel> kernel;
  PrintChannel edit = PrintChannel::Zero();
  ScriptedDialog dialog;
  std::vector<int32_t> errors;
};

TEST_F(DriverSettingsCapture, ChoiceBecomesTheChannelsSettingsAndThePrinterKeepsItsOwn) {
  const Block before = PrinterBlock(queue.Name());
  // Asserted so that the size check and the byte comparison with the printer's block below cannot
  // pass on an empty block.
  ASSERT_FALSE(before.empty());
  PrintDialogChoice choice;
  choice.printer = queue.Name();
  choice.choices.orientation = platform::kDmOrientLandscape;
  choice.choices.paperName = "A5";
  choice.choices.paperWidth = 1480;
  choice.choices.paperLength = 2100;
  choice.choices.duplex = platform::kDmDuplexVertical;
  choice.choices.copies = 2;
  dialog.answer = choice;
  Capture(queue.Name());

  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(dialog.shown, 1);
  EXPECT_EQ(dialog.printer.toStdString(), queue.Name());
  // Equal size to the printer's block shows the choice was written into the driver's own form
  // rather than into a block of a different layout.
  const Block captured = BlockOf(edit);
  ASSERT_EQ(captured.size(), before.size());
  auto fields = platform::ReadDevMode(captured, SettingsForm::Wide);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->orientation, platform::kDmOrientLandscape);
  EXPECT_EQ(fields->paperSize, 11) << "A5 in the spooler's own form";
  EXPECT_EQ(fields->duplex, platform::kDmDuplexVertical);
  EXPECT_EQ(fields->copies, 2);
  EXPECT_EQ(PrinterBlock(queue.Name()), before);

  // The captured block is what the printer holds once it is put in place, so the second pass of
  // the channel finds nothing to change and nothing to restore.
  kernel->ReplaceChannels({edit});
  ASSERT_TRUE(kernel->ActivateChannel(0));
  EXPECT_EQ(PrinterBlock(queue.Name()), captured);
  // Activating a second time finds the printer already holding the captured block.
  ASSERT_TRUE(kernel->ActivateChannel(0));
  EXPECT_EQ(StateOf(*kernel).SavedDriverSettingsSize, 0);
}

// dialog.answer stays empty here, so the scripted dialog cancels.
TEST_F(DriverSettingsCapture, DialogSeesTheChannelsSettingsAndCancelChangesNothing) {
  const Block before = PrinterBlock(queue.Name());
  const std::string defaultBefore = kernel->PrintSpooler()->DefaultPrinter().value_or("");
  SetBlock(edit, A5Duplex());
  const PrintChannel original = edit;
  Capture(queue.Name());

  EXPECT_TRUE(errors.empty());
  ASSERT_TRUE(dialog.start);
  EXPECT_EQ(dialog.start->paperSize, 11);
  EXPECT_EQ(dialog.start->duplex, platform::kDmDuplexVertical);
  // Nothing on the server changed while the dialog was open.
  EXPECT_EQ(dialog.printerSettingsWhileOpen, before);
  EXPECT_EQ(dialog.defaultWhileOpen, defaultBefore);
  // Compares every byte of the channel, not only the settings, so any stray write to the channel
  // shows.
  EXPECT_EQ(std::memcmp(edit.Bytes(), original.Bytes(), PrintChannel::kSize), 0);
  EXPECT_EQ(PrinterBlock(queue.Name()), before);
}

TEST_F(DriverSettingsCapture, FailuresAreReportedByCode) {
  struct Case {
    const char* what;
    bool unknownPrinter;
    // extraBytes -1 leaves the channel's settings as TestChannel made them; 4 gives the printer's
    // block padded with 4 zero bytes, so the block is 4 bytes longer than the printer's.
    int extraBytes;  // channel settings of another size than the printer's
    std::vector<int32_t> errors;
    int shown;
  };
  for (const Case& c :
       {Case{"printer unknown: no dialog", true, -1, {101}, 0},
        Case{"settings of another driver: dialog all the same", false, 4, {103}, 1}}) {
    // The fixture persists across loop passes, so errors, the shown count and the channel are
    // reset for each case.
    errors.clear();
    dialog.shown = 0;
    edit = TestChannel("/tmp", queue.Name());
    const Block before = PrinterBlock(queue.Name());
    if (c.extraBytes >= 0) {
      Block other = before;
      other.resize(before.size() + static_cast<std::size_t>(c.extraBytes), 0);
      SetBlock(edit, other);
    }
    const PrintChannel original = edit;
    // The first case names a queue that does not exist, so the capture reports code 101 before any
    // dialog; the second case uses a mismatched block size, reports 103 and still shows the dialog
    // once.
    Capture(c.unknownPrinter ? "no-such-queue" : queue.Name());
    EXPECT_EQ(errors, c.errors) << c.what;
    EXPECT_EQ(dialog.shown, c.shown) << c.what;
    EXPECT_EQ(std::memcmp(edit.Bytes(), original.Bytes(), PrintChannel::kSize), 0) << c.what;
    EXPECT_EQ(PrinterBlock(queue.Name()), before) << c.what;
  }
}

// The system's print dialog itself, accepted as it comes up.
TEST_F(DriverSettingsCapture, PrintDialogOpensOnTheChannelsPrinter) {
  // ShowPrintDialog blocks in its own modal loop, so this timer, running in that loop every 50 ms,
  // accepts whatever QDialog is modal; it stops when it goes out of scope at the end of the test.
  QTimer accept;
  accept.setInterval(50);
  QObject::connect(&accept, &QTimer::timeout, [] {
    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->accept();
  });
  accept.start();
  // Started with no settings, so the dialog shows the driver's defaults, which gives one copy and
  // a named paper.
  auto choice = ShowPrintDialog(nullptr, QString::fromStdString(queue.Name()), std::nullopt);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->printer, queue.Name());
  EXPECT_FALSE(choice->choices.paperName.empty());
  EXPECT_EQ(choice->choices.copies, 1);
}

class ChannelTabOnPrinters : public testing::Test, public ChannelTabFixture {
 protected:
  ChannelTabOnPrinters() : ChannelTabFixture(testspooler::Use()) {}
  testspooler::DefaultPrinterLock lock;
  void SetUp() override { ASSERT_TRUE(testspooler::Ready()); }
};

TEST_F(ChannelTabOnPrinters, DriverButtonCapturesIntoTheOpenChannelAndSaveStoresIt) {
  ScopedQueue queue(ScopedQueue::Kind::Pdf);
  ASSERT_TRUE(queue.Created());
  // A single channel in folder "a" on the private queue is put in place before the tab is entered.
  Seed({TestChannel(Folder("a"), queue.Name())});
  Enter();
  // The printer list offers both the private queue and "raw".
  EXPECT_GE(tab->CBprinters->findText(QString::fromStdString(queue.Name())), 0);
  EXPECT_GE(tab->CBprinters->findText("raw"), 0);
  Click(0, Tabprinters::kFolder);
  // Before the capture, the driver column reads "Default" and Shape10 is hidden; after saving,
  // both change, as checked at the end of the test.
  EXPECT_EQ(tab->PCMatrix2->item(0, Tabprinters::kDriver)->text(), "Default");
  EXPECT_TRUE(tab->Shape10->isHidden());

  PrintDialogChoice choice;
  choice.printer = queue.Name();
  choice.choices.orientation = platform::kDmOrientLandscape;
  // The tab's dialog hook is replaced by a lambda returning the prepared choice, so no real dialog
  // opens.
  tab->PrintDialog = [&](QWidget*, const QString&, const std::optional<platform::DevModeFields>&) {
    return std::optional(choice);
  };
  tab->BNdriverSetup->click();
  Tick();
  // The capture edits the open channel only; the overwrite button has to be enabled and clicked to
  // store it, and FileChannels then reads back what was stored.
  ASSERT_TRUE(tab->BNoverwriteChannel->isEnabled());
  tab->BNoverwriteChannel->click();

  const auto file = FileChannels();
  ASSERT_EQ(file.size(), 1u);
  auto fields = platform::ReadDevMode(BlockOf(file[0]), SettingsForm::Wide);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->orientation, platform::kDmOrientLandscape);
  EXPECT_EQ(tab->PCMatrix2->item(0, Tabprinters::kDriver)->text(), "Special settings");
  EXPECT_FALSE(tab->Shape10->isHidden());
}

}  // namespace
