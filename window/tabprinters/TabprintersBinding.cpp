// Between the open channel and the edit controls: ShowSelectedChannel loads them, ControlsToChannel
// stores them; the page layout tab's controls go through its hooks.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringList>
#include <charconv>
#include <string>

#include "kernel/Kernel.h"
#include "kernel/PageDots.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "tabprinters/Tabprinters.h"

namespace {

QString FromField(const std::u16string& text) {
  return QString::fromStdU16String(text);
}

// The hour a record holds as decimal text; what is no number reads as 0.
int HourOf(const std::string& text) {
  int hour = 0;
  std::from_chars(text.data(), text.data() + text.size(), hour);
  return hour;
}

}  // namespace

void PageLayoutValues::ComputeDots() {
  WidthDots = DotsOf(DpiX, WidthMm);
  HeightDots = DotsOf(DpiY, HeightMm);
}

QString Tabprinters::FallbackChannelFolder() {
  return QDir::homePath() + QStringLiteral("/SpoolwatchFiles");
}

void Tabprinters::RefreshPrinterList() {
  if (CBprinters->count() == 0) return;
  QStringList installed;
  for (const std::string& name : kernel_.PrinterNames()) installed << QString::fromStdString(name);
  QStringList listed;
  for (int i = 0; i < CBprinters->count(); ++i) listed << CBprinters->itemText(i);
  if (installed == listed) return;
  {
    // The channel's printer name stays as it is: nothing to save.
    QSignalBlocker quiet(CBprinters);
    const QString shown = CBprinters->currentText();
    CBprinters->clear();
    CBprinters->addItems(installed);
    CBprinters->setCurrentText(shown);
  }
  if (SelectedChannel >= 0) emit PrinterCheckWanted();
}

void Tabprinters::ShowSelectedChannel(bool refillGrid) {
  if (CBprinters->count() == 0) {
    const std::vector<std::string> names = kernel_.PrinterNames();
    if (!names.empty()) {
      for (const std::string& name : names) CBprinters->addItem(QString::fromStdString(name));
      CBprinters->setCurrentText(QString::fromStdString(kernel_.DefaultPrinterName()));
    }
  }
  if (refillGrid) FillChannelGrid();
  if (SelectedChannel >= kernel_.ChannelCount()) SelectedChannel = -1;
  // After the last channel was deleted from the open edit area a first one is made at once.
  const bool firstChannelDue =
      ChannelAreaOpen && kernel_.ChannelCount() == 0 && SelectedChannel == -1;
  if (SelectedChannel >= 0) {
    ChannelAreaOpen = true;
    emit ChannelNumberShown(SelectedChannel + 1);
    emit PageLayoutCaptionChanged(
        QStringLiteral("Print channel bitmap page layout settings (optional)"));
  } else {
    // The edit area shows an open channel or nothing: edits there would have no channel to go to.
    if (!firstChannelDue) ChannelAreaOpen = false;
    emit PageLayoutCaptionChanged(QString());
  }
  ColourGrid();
  ArrangeTab();
  if (!ChannelAreaOpen) {
    // The hint stands instead of the edit area, which takes no input meanwhile; nothing is there
    // to save or to test.
    Panel2->show();
    ChannelArea->hide();
    ShowSaveState(false);
    for (QPushButton* test : {BNtestBMP, BNtestPDF, BNtestPRN}) test->setEnabled(false);
    return;
  }
  Panel2->hide();
  ChannelArea->show();
  if (firstChannelDue) {
    // CreateFirstChannel shows the new channel itself.
    CreateFirstChannel();
    return;
  }
  if (SelectedChannel < 0 || SelectedChannel >= kernel_.ChannelCount()) return;

  EditChannel = kernel_.Channel(SelectedChannel);
  openedChannel_ = EditChannel;
  LoadControls();
  Layout.ComputeDots();
  emit PageLayoutValuesChanged();
  emit PageLayoutRefreshWanted();
  const bool specialSettings = EditChannel.DriverSettingsSize.Get() != 0;
  // The colour applies while the button is enabled: disabled, it looks disabled.
  BNdriverSetup->setStyleSheet(specialSettings
                                   ? QStringLiteral("QPushButton:enabled { color: #0000FF; }")
                                   : QStringLiteral("QPushButton:enabled { color: #000000; }"));
  Shape10->setVisible(specialSettings);
  // The snapshot is the channel as the controls show it, so that only the user's edits (and the
  // printer check's page metrics) count as changes, not what the controls cannot show.
  ControlsToChannel();
  EditSnapshot = EditChannel;
  shownChannel_ = EditChannel;

  const QString folder = EDsourceFolder->text();
  if (!folder.isEmpty() &&
      !platform::DirectoryExists(platform::Utf16ToUtf8(folder.toStdU16String())))
    ReportSetupError(SetupError::InputFolderMissing);
  if (ActiveToggleRequest) CBprintPathActive->setChecked(!CBprintPathActive->isChecked());
  const bool viaBitmap = hooks_.PdfViaBitmapChecked && hooks_.PdfViaBitmapChecked();
  const bool hqEngine = hooks_.HqEngineSelected && hooks_.HqEngineSelected();
  emit PdfFitAllowed(!viaBitmap && !hqEngine);
}

void Tabprinters::LoadControls() {
  const PrintChannel& c = EditChannel;
  CBprinters->setCurrentText(FromField(c.PrinterName.Get()));
  // The folder validation runs here when the text changes; Active is loaded after it.
  EDsourceFolder->setText(FromField(c.InputFolder.Get()));
  EDmoveDir->setText(FromField(c.ArchiveFolder.Get()));
  SEfreq->setValue(c.ScanInterval.Get());
  SEcopies->setValue(c.Copies.Get());
  Layout.WidthMm = c.PageWidthMm.Get();
  Layout.HeightMm = c.PageHeightMm.Get();
  Layout.DpiX = c.PrinterDpiX.Get();
  Layout.DpiY = c.PrinterDpiY.Get();
  emit PageLayoutLoaded(c);
  CBprintPathActive->setChecked(c.Active == 1);
  // A record may hold neither action; the pair then shows none checked.
  RBdelete->setAutoExclusive(false);
  RBmove->setAutoExclusive(false);
  RBdelete->setChecked(c.DeleteAfterPrint != 0);
  RBmove->setChecked(c.MoveAfterPrint != 0);
  RBdelete->setAutoExclusive(true);
  RBmove->setAutoExclusive(true);
  SEstartHH->setValue(HourOf(c.ActiveFromHour.Get()));
  SEstopHH->setValue(HourOf(c.ActiveToHour.Get()));
}

void Tabprinters::ControlsToChannel() {
  PrintChannel& c = EditChannel;
  c.InputFolder.Set(EDsourceFolder->text().left(255).toStdU16String());
  c.ArchiveFolder.Set(EDmoveDir->text().left(255).toStdU16String());
  c.PrinterName.Set(CBprinters->currentText().left(127).toStdU16String());
  c.ScanInterval.Set(SEfreq->value());
  c.Copies.Set(SEcopies->value());
  c.PrinterDpiX.Set(Layout.DpiX);
  c.PrinterDpiY.Set(Layout.DpiY);
  c.Active = CBprintPathActive->isChecked() ? 1 : 0;
  c.DeleteAfterPrint = RBdelete->isChecked() ? 1 : 0;
  c.MoveAfterPrint = RBmove->isChecked() ? 1 : 0;
  c.ActiveFromHour.Set(std::to_string(SEstartHH->value()));
  c.ActiveToHour.Set(std::to_string(SEstopHH->value()));
  if (hooks_.StorePageLayout) hooks_.StorePageLayout(c);
}
