// The capture through Qt's real print dialog on the private CUPS daemon, driven as a user drives
// it from the channel tab: its choices become the channel's driver settings while the queue and
// the system keep their defaults.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <memory>
#include <string>
#include <vector>

#include "TabprintersSupport.h"
#include "TestSpooler.h"
#include "WhenModal.h"
#include "platform/DevMode.h"
#include "platform/Spooler.h"

using platform::SettingsForm;

namespace {

class PrintDialogCapture : public testing::Test, public ChannelTabFixture {
 protected:
  PrintDialogCapture() : ChannelTabFixture(testspooler::Use()) {}
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    ASSERT_TRUE(queue.Created());
    spooler = platform::MakeSystemSpooler();
    previousDefault = spooler->DefaultPrinter().value_or("");
    ASSERT_TRUE(spooler->SetDefaultPrinter("raw"));
  }
  void TearDown() override {
    if (!previousDefault.empty()) {
      EXPECT_TRUE(spooler->SetDefaultPrinter(previousDefault));
    }
  }

  std::vector<uint8_t> QueueBlock() {
    auto printer =
        spooler->OpenPrinter(queue.Name(), platform::PrinterAccess::Normal).value_or(nullptr);
    if (!printer) return {};
    return printer->ReadSettings(SettingsForm::Wide).value_or(std::vector<uint8_t>{});
  }

  // The test sets the default printer to see that the capture leaves it alone.
  testspooler::DefaultPrinterLock lock;
  testspooler::ScopedQueue queue{testspooler::ScopedQueue::Kind::Pdf};
  std::unique_ptr<platform::Spooler> spooler;
  std::string previousDefault;
};

template <typename W>
W* Child(QWidget* parent, const char* name) {
  W* child = parent->findChild<W*>(QString::fromLatin1(name));
  EXPECT_TRUE(child) << name;
  return child;
}

// The driver option box of the dialog's properties page that shows `current`.
QComboBox* OptionBox(QWidget* properties, const QString& current) {
  QWidget* page = properties->findChild<QWidget*>(QStringLiteral("cupsPropertiesPage"));
  if (!page) return nullptr;
  for (QComboBox* box : page->findChildren<QComboBox*>())
    if (box->currentText() == current) return box;
  return nullptr;
}

TEST_F(PrintDialogCapture, TheDialogsChoicesBecomeTheChannelsSettings) {
  // The channel's settings so far: landscape A5.
  const auto original = QueueBlock();
  const auto captured = testspooler::LandscapeA5(original);
  ASSERT_NE(captured, original);
  PrintChannel channel = TestChannel(Folder("in"), queue.Name());
  std::copy(captured.begin(), captured.end(), channel.DriverSettings.begin());
  channel.DriverSettingsSize.Set(static_cast<int32_t>(captured.size()));
  Seed({channel});
  Enter();
  Click(0, Tabprinters::kFolder);

  std::string defaultWhileOpen;
  std::vector<uint8_t> queueWhileOpen;
  bool startedLandscape = false;
  bool rangesShown = true;
  QString dialogPrinter;
  bool printToFileOffered = true;
  int copies = 0;
  WhenModal<QPrintDialog>([&](QPrintDialog* dialog) {
    defaultWhileOpen = spooler->DefaultPrinter().value_or("");
    queueWhileOpen = QueueBlock();
    auto* printers = Child<QComboBox>(dialog, "printers");
    dialogPrinter = printers->currentText();
    printToFileOffered = printers->findText(QStringLiteral("Print to File (PDF)")) >= 0;
    copies = Child<QSpinBox>(dialog, "copies")->value();
    if (auto* ranges = dialog->findChild<QWidget*>(QStringLiteral("gbPrintRange")))
      rangesShown = ranges->isVisibleTo(dialog);
    WhenModal<QDialog>([&](QDialog* properties) {
      startedLandscape = Child<QRadioButton>(properties, "landscape")->isChecked();
      Child<QRadioButton>(properties, "portrait")->click();
      // The driver's own options: paper source and colour model.
      if (QComboBox* source = OptionBox(properties, QStringLiteral("Automatic")))
        source->setCurrentIndex(source->findText(QStringLiteral("Tray 1")));
      if (QComboBox* colour = OptionBox(properties, QStringLiteral("Color")))
        colour->setCurrentIndex(colour->findText(QStringLiteral("Grayscale")));
      properties->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    Child<QPushButton>(dialog, "properties")->click();
    Child<QRadioButton>(dialog, "duplexLong")->click();
    dialog->accept();
  });
  tab->BNdriverSetup->click();

  // While the dialog was open the server was as before: nothing to put back if the program ends.
  EXPECT_EQ(defaultWhileOpen, "raw");
  EXPECT_EQ(queueWhileOpen, original);
  EXPECT_TRUE(startedLandscape);
  EXPECT_FALSE(rangesShown);
  EXPECT_EQ(dialogPrinter.toStdString(), queue.Name());
  EXPECT_FALSE(printToFileOffered);
  EXPECT_EQ(copies, 1);
  EXPECT_TRUE(tab->PNElog->isHidden()) << tab->Memo->toPlainText().toStdString();
  const PrintChannel& edit = tab->EditChannel;
  const std::vector<uint8_t> taken(
      edit.DriverSettings.begin(),
      edit.DriverSettings.begin() + std::max(edit.DriverSettingsSize.Get(), 0));
  ASSERT_EQ(taken.size(), original.size());
  auto chosen = platform::ReadDevMode(taken, SettingsForm::Wide);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->orientation, platform::kDmOrientPortrait);
  EXPECT_EQ(chosen->formName, "A5");
  EXPECT_EQ(chosen->duplex, platform::kDmDuplexVertical);
  EXPECT_EQ(chosen->color, platform::kDmColorMonochrome);
  EXPECT_EQ(chosen->deviceName, queue.Name());
  // The driver's options chosen on its page are in the private part.
  auto expected = taken;
  ASSERT_TRUE(testspooler::SetPrivateEntry(expected, "InputSlot", "Tray1"));
  ASSERT_TRUE(testspooler::SetPrivateEntry(expected, "ColorModel", "Gray"));
  EXPECT_EQ(expected, taken);

  // The queue and the system keep their defaults.
  EXPECT_EQ(QueueBlock(), original);
  EXPECT_EQ(spooler->DefaultPrinter().value_or(""), "raw");
}

}  // namespace
