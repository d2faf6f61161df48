#include "tabprinters/ChannelSetupChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "frame/ChildWidget.h"
#include "kernel/FolderPath.h"
#include "kernel/Kernel.h"
#include "tabprinters/FolderChooser.h"
#include "tabprinters/Tabprinters.h"

namespace {

constexpr const char* kGrey = "#808080";
constexpr const char* kGreen = "#0AC969";
constexpr const char* kRed = "#FF0000";

const char* VerdictColour(ChannelPrinterCheck::Verdict verdict) {
  switch (verdict) {
    case ChannelPrinterCheck::Verdict::Passed:
      return kGreen;
    case ChannelPrinterCheck::Verdict::Failed:
      return kRed;
    case ChannelPrinterCheck::Verdict::Untested:
      break;
  }
  return kGrey;
}

void ShowFolderMessage(QLabel* label, const QString& text, const char* colour) {
  label->setText(text);
  label->setStyleSheet(
      QStringLiteral("QLabel { background: #FFFF80; color: %1; }").arg(QLatin1String(colour)));
}

// The size a millimetre field holds; 0 when it holds no number.
const char16_t* TestFileName(TestPrintout which) {
  switch (which) {
    case TestPrintout::Jpg:
      return u"TestFile.jpg";
    case TestPrintout::Pdf:
      return u"TestFile.pdf";
    case TestPrintout::Prn:
      break;
  }
  return u"TestFile.prn";
}

}  // namespace

ChannelSetupChecks::ChannelSetupChecks(C_Kernel& kernel, Tabprinters& tab, ChannelCheckLinks links)
    : QObject(&tab), kernel_(kernel), tab_(tab), links_(std::move(links)) {
  if (!links_.ChooseFolder) {
    links_.ChooseFolder = [this](const QString& start) {
      return FolderChooser::Choose(&tab_, start);
    };
  }
}

void ChannelSetupChecks::Connect() {
  connect(&tab_, &Tabprinters::InputFolderChanged, this, &ChannelSetupChecks::EDsourceFolderChange);
  connect(&tab_, &Tabprinters::InputFolderBrowseClicked, this,
          &ChannelSetupChecks::BNdefineDirClick);
  connect(&tab_, &Tabprinters::ArchiveFolderBrowseClicked, this,
          &ChannelSetupChecks::BNdefineFileArchiveClick);
  connect(&tab_, &Tabprinters::PrinterCheckWanted, this, &ChannelSetupChecks::CheckChannelPrinter);
  connect(&tab_, &Tabprinters::TestPrintoutClicked, this, &ChannelSetupChecks::BNtestBMPClick);
  for (QFrame* circle : {tab_.SHchkWinApi, tab_.SHchkWinApiS, tab_.SHchkVCL})
    circle->installEventFilter(this);
  // The user's choice or typing of a printer name (the program's own loading is followed by its
  // own check). A name chosen from the list is checked at once; a typed one once it has been still
  // for half a second, or on Enter or leaving the box: one check per name, not one per keystroke.
  typedName_ = std::make_unique<QTimer>(this).release();  // owned by this object
  typedName_->setSingleShot(true);
  typedName_->setInterval(500);
  connect(typedName_, &QTimer::timeout, this, [this] { CheckChannelPrinter(); });
  connect(tab_.CBprinters, &QComboBox::currentTextChanged, this, [this] { nameChecked_ = false; });
  const auto checkUnchecked = [this] {
    if (!nameChecked_) CheckChannelPrinter();
  };
  connect(tab_.CBprinters, &QComboBox::activated, this, checkUnchecked);
  if (QLineEdit* edit = tab_.CBprinters->lineEdit()) {
    connect(edit, &QLineEdit::textEdited, this, [this] { typedName_->start(); });
    connect(edit, &QLineEdit::editingFinished, this, checkUnchecked);
  }
}

bool ChannelSetupChecks::eventFilter(QObject* watched, QEvent* event) {
  // A click on any of the three indicators runs the printer check again.
  if (event->type() == QEvent::MouseButtonRelease) CheckChannelPrinter();
  return QObject::eventFilter(watched, event);
}

void ChannelSetupChecks::EDsourceFolderChange() {
  QLabel* message = tab_.LBfolderMessage;
  const QString folder = tab_.EDsourceFolder->text();
  if (IsRefusedScanFolder((folder + QLatin1Char('/')).toStdU16String())) {
    ShowFolderMessage(message,
                      QStringLiteral("Print file pickup from a root folder is not allowed!"), kRed);
    tab_.CBprintPathActive->setChecked(false);
    return;
  }
  const std::u16string path = folder.toStdU16String();
  // Each check writes its verdict to the log: a folder is checked once, a made one once more.
  int32_t access = kernel_.CheckFolderAccess(path);
  if (access == 0) {
    if (QDir().mkpath(folder)) {
      access = kernel_.CheckFolderAccess(path);
    } else {
      kernel_.Report(u"ERROR Input folder couldn't be created: " + path);
    }
  }
  if (access < 2) {
    ShowFolderMessage(message, QStringLiteral("Folder access privileges not sufficient!"), kRed);
    tab_.CBprintPathActive->setChecked(false);
    return;
  }
  if (kernel_.IsFolderEmpty(path)) {
    ShowFolderMessage(message, QStringLiteral("Folder access verified"), "#008000");
  } else {
    // Files already lying in a new input folder would be printed and deleted.
    ShowFolderMessage(
        message, QStringLiteral("The folder is not empty. Already existing files may be deleted!"),
        kRed);
    tab_.CBprintPathActive->setChecked(false);
  }
}

QString ChannelSetupChecks::BrowseStart(const QString& field) const {
  if (!field.isEmpty() && QFileInfo(field).isDir()) return field;
  return QStringLiteral("/");
}

void ChannelSetupChecks::BNdefineDirClick() {
  const QString chosen = links_.ChooseFolder(BrowseStart(tab_.EDsourceFolder->text()));
  if (chosen.isEmpty()) return;
  tab_.EDsourceFolder->setText(chosen);
  tab_.CBprintPathActive->setChecked(kernel_.IsFolderEmpty(chosen.toStdU16String()));
}

void ChannelSetupChecks::BNdefineFileArchiveClick() {
  const QString chosen = links_.ChooseFolder(BrowseStart(tab_.EDmoveDir->text()));
  if (!chosen.isEmpty()) tab_.EDmoveDir->setText(chosen);
}

void ChannelSetupChecks::TakePageMetrics(int widthMm, int heightMm, int dpiX, int dpiY) {
  PageLayoutValues& layout = tab_.Layout;
  // Without a page layout tab the working values alone take the page; with one, its fields
  // decide.
  if (layout.WidthMm < 1) layout.WidthMm = widthMm;
  if (layout.HeightMm < 1) layout.HeightMm = heightMm;
  emit PrinterPageFound(widthMm, heightMm);
  layout.DpiX = dpiX;
  layout.DpiY = dpiY;
  layout.ComputeDots();
  // The working values are the tab's: what follows them hears it from the tab.
  emit tab_.PageLayoutValuesChanged();
}

void ChannelSetupChecks::CheckChannelPrinter() {
  typedName_->stop();
  nameChecked_ = true;
  const QString name = tab_.CBprinters->currentText();
  if (name.isEmpty()) return;
  for (QFrame* circle : {tab_.SHchkWinApi, tab_.SHchkWinApiS, tab_.SHchkVCL})
    PaintCircle(circle, kGrey);
  tab_.LBconnect->setText(QStringLiteral(" Checking printer driver access...."));

  const ChannelPrinterCheck check = kernel_.TestChannelPrinter(name.toStdU16String());
  for (SetupError code : check.setupErrors) tab_.ReportSetupError(code);
  PaintCircle(tab_.SHchkWinApi, VerdictColour(check.normalAccess));
  PaintCircle(tab_.SHchkWinApiS, VerdictColour(check.specialAccess));
  PaintCircle(tab_.SHchkVCL, VerdictColour(check.applicationAccess));
  tab_.BNdriverSetup->setEnabled(check.specialAccess == ChannelPrinterCheck::Verdict::Passed);
  if (check.applicationAccess == ChannelPrinterCheck::Verdict::Passed)
    TakePageMetrics(check.widthMm, check.heightMm, check.dpiX, check.dpiY);

  tab_.LBconnect->setText(check.Good() ? QStringLiteral(" Printer driver access established!")
                                       : QStringLiteral(" Printer driver access not sufficient !"));
  tab_.BNsetToNewDefault->setEnabled(check.Good());
}

void ChannelSetupChecks::BNtestBMPClick(TestPrintout which) {
  if (!kernel_.FolderScanIdle() || tab_.SelectedChannel < 0) return;
  // A test prints the saved channel: an edit newer than the change watch's last look waits.
  if (tab_.HasUnsavedChanges()) return;
  const bool debugMode = kernel_.DebugMode();
  kernel_.SetDebugMode(true);
  kernel_.Report(u"============= TEST PRINTOUT ===============");
  const int32_t channel = tab_.SelectedChannel;
  kernel_.ReadSettings(true);
  kernel_.InitPdfModule();
  const std::u16string folder = tab_.EDsourceFolder->text().toStdU16String();
  if (kernel_.PlaceTestFile(TestFileName(which), folder) && kernel_.FolderScanIdle()) {
    emit TestPrintoutStarts();
    kernel_.ScanChannelForTest(channel, [this] { emit ScanningStateChanged(); });
  }
  kernel_.Report(u"============================================");
  kernel_.SetDebugMode(debugMode);
}
