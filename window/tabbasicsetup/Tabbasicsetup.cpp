// The "General setup" tab: the program-wide settings, moved between the kernel and the controls,
// saved through the kernel's settings and channel file writers, and the service group.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "frame/ChildWidget.h"
#include "frame/ClampingSpinBox.h"
#include "frame/TForm1.h"
#include "frame/WindowHints.h"
#include "help/TKHelp.h"
#include "kernel/Kernel.h"
#include "kernel/Log.h"
#include "kernel/SettingsValues.h"

namespace {

// A group of settings: a framed panel with a dark heading line; its hint leads to its help text.
QFrame* MakeGroup(QWidget* page, const char* name, const char* heading, const QRect& geometry,
                  const char* hint) {
  auto* group = MakeChild<QFrame>(page, name);
  group->setGeometry(geometry);
  group->setFrameShape(QFrame::StyledPanel);
  if (hint) SetHint(group, QString::fromLatin1(hint));
  auto* title = MakeChild<QLabel>(group, "", QString::fromLatin1(heading));
  title->setGeometry(1, 1, geometry.width() - 2, 20);
  title->setAutoFillBackground(true);
  QPalette dark = title->palette();
  dark.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
  dark.setColor(QPalette::WindowText, Qt::white);
  title->setPalette(dark);
  title->setIndent(6);
  return group;
}

QLabel* MakeNote(QWidget* parent, const char* text, const QRect& geometry) {
  auto* note = MakeChild<QLabel>(parent, "", QString::fromLatin1(text));
  note->setGeometry(geometry);
  note->setWordWrap(true);
  return note;
}

QSpinBox* MakeSpin(QWidget* parent, const char* name, int low, int high, int step, int value,
                   const QRect& geometry) {
  auto* spin = MakeChild<ClampingSpinBox>(parent, name);
  spin->setGeometry(geometry);
  spin->setRange(low, high);
  spin->setSingleStep(step);
  spin->setValue(value);
  // A typed value outside the range is pulled into it when the box is left.
  spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  return spin;
}

}  // namespace

void TForm1::BuildGeneralTab() {
  QWidget* page = TabSheet1;

  QFrame* log = MakeGroup(page, "GroupLogFile", "Log-file", QRect(8, 8, 470, 168), "#1");
  MakeNote(log, "Information sent to log file/window after each print file transfer",
           QRect(8, 24, 454, 18));
  CBlogDate = MakeChild<QCheckBox>(log, "CBlogDate", QStringLiteral("Date"));
  CBlogDate->setGeometry(8, 46, 100, 22);
  CBlogDate->setChecked(true);
  CBlogTime = MakeChild<QCheckBox>(log, "CBlogTime", QStringLiteral("Time"));
  CBlogTime->setGeometry(116, 46, 100, 22);
  CBlogFilename = MakeChild<QCheckBox>(log, "CBlogFilename", QStringLiteral("File name"));
  CBlogFilename->setGeometry(224, 46, 110, 22);
  CBlogPrinteraddress =
      MakeChild<QCheckBox>(log, "CBlogPrinteraddress", QStringLiteral("Printer address"));
  CBlogPrinteraddress->setGeometry(338, 46, 128, 22);
  SElogMaxSize = MakeSpin(log, "SElogMaxSize", 100, 10000, 50, 1000, QRect(8, 78, 90, 26));
  MakeNote(log, "maximum no. of lines in log file (Spoolwatcher.log)", QRect(106, 80, 356, 22));
  MakeNote(log, "File will be trucated to 67% if limit is reached", QRect(8, 112, 454, 22));

  Panel3 = MakeGroup(page, "Panel3", "Win32 service (admin privileges needed)",
                     QRect(8, 182, 470, 250), "#5");
  MakeNote(Panel3, "Prepare Spoolwatch for Windows32 service", QRect(8, 24, 454, 18));
  MakeNote(Panel3, "Path to the execution file (Spoolwatcher.exe)", QRect(8, 46, 454, 18));
  EDservicePath = MakeChild<QLineEdit>(Panel3, "EDservicePath");
  EDservicePath->setGeometry(8, 66, 454, 22);
  // Looks like a label, but can be edited.
  EDservicePath->setFrame(false);
  MakeNote(Panel3, "Account name", QRect(8, 96, 120, 22));
  EDaccountName = MakeChild<QLineEdit>(Panel3, "EDaccountName");
  EDaccountName->setGeometry(130, 96, 200, 24);
  MakeNote(Panel3, "Password", QRect(8, 126, 120, 22));
  EDaccountPassword = MakeChild<QLineEdit>(Panel3, "EDaccountPassword");
  EDaccountPassword->setGeometry(130, 126, 200, 24);
  // A password is never shown in clear on screen.
  EDaccountPassword->setEchoMode(QLineEdit::Password);
  MakeNote(Panel3, "Leave empty if installing to the local system account", QRect(8, 156, 454, 18));
  BNinstallService =
      MakeChild<QPushButton>(Panel3, "BNinstallService", QStringLiteral("Install service"));
  BNinstallService->setGeometry(8, 184, 140, 30);
  BNrestartService =
      MakeChild<QPushButton>(Panel3, "BNrestartService", QStringLiteral("Start service"));
  BNrestartService->setGeometry(160, 184, 140, 30);
  BNrestartService->setEnabled(false);
  BNremoveService = MakeChild<QPushButton>(Panel3, "BNremoveService", QStringLiteral("Uninstall"));
  BNremoveService->setGeometry(312, 184, 140, 30);
  BNremoveService->setEnabled(false);
  Panel5 = MakeChild<QLabel>(Panel3, "Panel5",
                             QStringLiteral("Windows 32 service settings are\nnot allowed under "
                                            "the current\nuser account!\nPlease run Spoolwatch as "
                                            "administrator."));
  Panel5->setGeometry(236, 22, 230, 72);
  Panel5->setAutoFillBackground(true);
  Panel5->setAlignment(Qt::AlignCenter);
  QFont bold = Panel5->font();
  bold.setBold(true);
  Panel5->setFont(bold);
  QPalette red = Panel5->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  Panel5->setPalette(red);
  Panel5->hide();

  QFrame* errors = MakeGroup(page, "GroupSystemErrors", "System error handling",
                             QRect(8, 438, 470, 218), nullptr);
  MakeNote(errors, "Here you may override certain standard settings of the Spoolwatch kernel",
           QRect(8, 24, 454, 18));
  CBdebug = MakeChild<QCheckBox>(
      errors, "CBdebug", QStringLiteral("Debug modus - Enables more detailed error logging"));
  CBdebug->setGeometry(8, 46, 454, 22);
  CBnoStopOnError = MakeChild<QCheckBox>(
      errors, "CBnoStopOnError",
      QStringLiteral("Keep Spoolwatch running after file handling errors (default = unchecked)"));
  CBnoStopOnError->setGeometry(8, 72, 454, 22);
  CBnoStopOnError->setEnabled(false);
  QLabel* warning = MakeNote(errors,
                             "Be very careful with this one: errors during file deletion or file "
                             "moving may result in endless printing of the same page(s) !",
                             QRect(26, 96, 436, 34));
  QPalette warn = warning->palette();
  warn.setColor(QPalette::WindowText, Qt::red);
  warning->setPalette(warn);
  CBaccessCheckAtStart = MakeChild<QCheckBox>(
      errors, "CBaccessCheckAtStart",
      QStringLiteral(
          "Printer and folders access privileges checking at service or application startup"));
  CBaccessCheckAtStart->setGeometry(8, 136, 454, 22);
  MakeNote(errors,
           "A high number of print channels may result in high CPU activity and low system "
           "responsiveness at startup.",
           QRect(26, 160, 436, 34));

  QFrame* pdf =
      MakeGroup(page, "GroupPdfEngine", "PDF rendering engine", QRect(486, 8, 490, 92), nullptr);
  RBpdf1 = MakeChild<QRadioButton>(
      pdf, "RBpdf1",
      QStringLiteral("Standard quality SQ rendering engine (direct printing) - faster processing"));
  RBpdf1->setGeometry(8, 26, 474, 22);
  RBpdf1->setChecked(true);
  RBpdf2 = MakeChild<QRadioButton>(pdf, "RBpdf2",
                                   QStringLiteral("HQ renderering engine (generates intermediate "
                                                  "tif-files) - slower processing, mostly "
                                                  "excellent results"));
  RBpdf2->setGeometry(8, 50, 474, 36);

  QFrame* folder = MakeGroup(page, "GroupDefaultFolder", "Default print file folder",
                             QRect(486, 106, 490, 116), "#16");
  MakeNote(folder,
           "Folder path to be offered as print file directory when creating a new print channel",
           QRect(8, 24, 474, 34));
  EDdefaultPrintFolder = MakeChild<QLineEdit>(folder, "EDdefaultPrintFolder");
  EDdefaultPrintFolder->setGeometry(8, 60, 474, 24);
  MakeNote(folder, "Leave empty to allow Spoolwatch offering the latest created file folder",
           QRect(8, 88, 474, 20));

  QFrame* timing =
      MakeGroup(page, "GroupSystemTiming", "System timing", QRect(486, 228, 490, 100), "#17");
  SEmaxCPUload = MakeSpin(timing, "SEmaxCPUload", 10, 100, 10, 100, QRect(8, 28, 70, 26));
  MakeNote(timing, "%  Maximum background CPU load to pause Spoolwatch activity",
           QRect(86, 30, 396, 22));
  MakeNote(timing,
           "The cyclic print file scanning is temporarily interrupted if the CPU load is "
           "exceeding the set limit",
           QRect(8, 58, 474, 34));

  HelpBasicSetup = MakeChild<TKHelp>(page, "HelpBasicSetup");
  HelpBasicSetup->setGeometry(486, 336, 490, 320);
  SetUpWindowHelpPanel(*HelpBasicSetup, QStringLiteral("HelpBasicSetup"), "#1");
}

void TForm1::ConnectGeneralTab() {
  for (QCheckBox* box : {CBlogDate, CBlogTime, CBlogFilename, CBlogPrinteraddress, CBdebug,
                         CBaccessCheckAtStart, CBnoStopOnError}) {
    connect(box, &QCheckBox::toggled, this, &TForm1::CBlogDateClick);
  }
  for (QSpinBox* spin : {SElogMaxSize, SEmaxCPUload}) {
    connect(spin, &QSpinBox::valueChanged, this, &TForm1::CBlogDateClick);
  }
  connect(RBpdf1, &QRadioButton::toggled, this, [this](bool checked) {
    if (checked) RBpdf1Click();
  });
  connect(RBpdf2, &QRadioButton::toggled, this, [this](bool checked) {
    if (checked) RBpdf2Click();
  });
  // Clicks into the spin boxes and text fields and the focus entering the folder field are
  // watched by eventFilter.
  connect(BNinstallService, &QPushButton::clicked, this, &TForm1::BNinstallServiceClick);
  connect(BNrestartService, &QPushButton::clicked, this, &TForm1::BNrestartServiceClick);
  connect(BNremoveService, &QPushButton::clicked, this, &TForm1::BNremoveServiceClick);
}

bool TForm1::MarksSettingsChanged(QObject* watched, QEvent::Type type) const {
  auto within = [watched](QWidget* control) {
    return watched == control || watched->parent() == control;
  };
  if (type == QEvent::MouseButtonPress) {
    return within(SElogMaxSize) || within(SEmaxCPUload) || within(EDdefaultPrintFolder) ||
           within(EDaccountName) || within(EDaccountPassword);
  }
  return type == QEvent::FocusIn && within(EDdefaultPrintFolder);
}

void TForm1::SettingsToControls() {
  SElogMaxSize->setValue(kernel_.Log ? kernel_.Log->MaxLines : SElogMaxSize->value());
  SEmaxCPUload->setValue(kernel_.MaxCPUload);
  CBminimize->setChecked(kernel_.StartMinimized);
  CBlogDate->setChecked(kernel_.LogDate);
  CBlogTime->setChecked(kernel_.LogTime);
  CBlogFilename->setChecked(kernel_.LogFilename);
  CBlogPrinteraddress->setChecked(kernel_.LogPrinter);
  CBdebug->setChecked(kernel_.DebugMode);
  CBaccessCheckAtStart->setChecked(kernel_.StartUpCheck);
  RBpdf1->setChecked(!kernel_.UseHQengine);
  RBpdf2->setChecked(kernel_.UseHQengine);
  EDdefaultPrintFolder->setText(QString::fromStdU16String(kernel_.DefaultFileFolder));
}

int32_t TForm1::SaveSettings(bool appendChannel) {
  SettingsValues values;
  values.DefaultFileFolder = EDdefaultPrintFolder->text().toStdU16String();
  values.DebugMode = CBdebug->isChecked();
  values.StartUpCheck = CBaccessCheckAtStart->isChecked();
  values.MaxCPUload = SEmaxCPUload->value();
  values.UseHQengine = RBpdf2->isChecked();
  values.MaxLogSize = SElogMaxSize->value();
  values.LogDate = CBlogDate->isChecked();
  values.LogTime = CBlogTime->isChecked();
  values.LogFilename = CBlogFilename->isChecked();
  values.LogPrinter = CBlogPrinteraddress->isChecked();
  values.StartMinimized = CBminimize->isChecked();
  int32_t written = kernel_.SaveSettingsFiles(values, appendChannel);
  // Without an application directory nothing was written: the next tab change tries again.
  if (written != 0) SettingsChanged = false;
  return written;
}

void TForm1::CBlogDateClick() {
  SettingsChanged = true;
}

void TForm1::RBpdf1Click() {
  RBpdf2->setChecked(false);
  SettingsChanged = true;
}

void TForm1::RBpdf2Click() {
  RBpdf1->setChecked(false);
  SettingsChanged = true;
}
