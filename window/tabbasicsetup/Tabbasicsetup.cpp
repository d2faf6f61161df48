// The "General setup" tab: the program-wide settings, moved between the kernel and the controls,
// saved through the kernel's settings and channel file writers, and the service group.
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

#include "frame/ChildWidget.h"
#include "frame/ClampingSpinBox.h"
#include "frame/TForm1.h"
#include "frame/WindowHints.h"
#include "frame/WrappingButton.h"
#include "help/TKHelp.h"
#include "kernel/Kernel.h"
#include "kernel/Log.h"
#include "kernel/SettingsValues.h"

namespace {

// A group of settings: a framed panel with a dark heading line over its rows; its hint leads to
// its help text. The rows go into the returned layout.
QVBoxLayout* MakeGroup(QWidget* page, const char* name, const char* heading, const char* hint,
                       QFrame** made = nullptr) {
  // The frame is a child of page; callers that need it as the parent of their controls get it
  // through made.
  auto* group = MakeChild<QFrame>(page, name);
  group->setFrameShape(QFrame::StyledPanel);
  if (hint) SetHint(group, QString::fromLatin1(hint));
  auto* outer = LayoutOf<QVBoxLayout>(group);
  outer->setContentsMargins(1, 1, 1, 6);
  outer->setSpacing(4);
  auto* title = MakeChild<QLabel>(group, "", QString::fromLatin1(heading));
  title->setAutoFillBackground(true);
  // The heading is painted dark grey with white text. setAutoFillBackground is needed, or the
  // Window colour of the palette is never drawn.
  QPalette dark = title->palette();
  dark.setColor(QPalette::Window, QColor(0x40, 0x40, 0x40));
  dark.setColor(QPalette::WindowText, Qt::white);
  title->setPalette(dark);
  title->setIndent(6);
  title->setWordWrap(true);
  outer->addWidget(title);
  // The inner layout has side margins of 8, so the rows sit indented under a heading that spans
  // the frame. Its pointer is taken before release, because after addLayout the outer layout owns
  // it.
  auto rows = std::make_unique<QVBoxLayout>();
  rows->setContentsMargins(8, 0, 8, 0);
  rows->setSpacing(4);
  QVBoxLayout* inner = rows.get();
  outer->addLayout(rows.release());
  if (made) *made = group;
  return inner;
}

// Wrapping lets a long note follow its column's width instead of widening the column.
QLabel* MakeNote(QWidget* parent, const char* text) {
  auto* note = MakeChild<QLabel>(parent, "", QString::fromLatin1(text));
  note->setWordWrap(true);
  return note;
}

QSpinBox* MakeSpin(QWidget* parent, const char* name, int low, int high, int step, int value) {
  auto* spin = MakeChild<ClampingSpinBox>(parent, name);
  spin->setRange(low, high);
  spin->setSingleStep(step);
  // The value is set after the range, because QSpinBox starts with a range of 0 to 99. Setting
  // 1000 before setRange would clamp it to 99.
  spin->setValue(value);
  // A typed value outside the range is pulled into it when the box is left.
  spin->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  return spin;
}

// A row of widgets; a stretch at the end keeps them at their natural widths unless one stretches.
QHBoxLayout* Row(QVBoxLayout* rows) {
  // The row is added empty; callers fill it and add the stretch where they need one.
  auto row = std::make_unique<QHBoxLayout>();
  QHBoxLayout* made = row.get();
  rows->addLayout(row.release());
  return made;
}

}  // namespace

void TForm1::BuildGeneralTab() {
  QWidget* page = TabSheet1;
  // Sizes follow the texts in the system's fonts: layouts and wrapping texts, no fixed places.
  auto* columns = LayoutOf<QHBoxLayout>(page);
  // The page holds two column layouts, each with stretch 1, so each gets half the width. The left
  // column holds the log, service and PDF groups; the right one holds the error, folder and timing
  // groups and the help panel. ConnectGeneralTab, ShowSettings and ControlSettings all use the
  // member pointers set here.
  columns->setContentsMargins(8, 8, 8, 8);
  auto leftColumn = std::make_unique<QVBoxLayout>();
  auto rightColumn = std::make_unique<QVBoxLayout>();
  QVBoxLayout* left = leftColumn.get();
  QVBoxLayout* right = rightColumn.get();
  columns->addLayout(leftColumn.release(), 1);
  columns->addLayout(rightColumn.release(), 1);

  QFrame* logGroup = nullptr;
  QVBoxLayout* log = MakeGroup(page, "GroupLogFile", "Log-file", "#1", &logGroup);
  log->addWidget(
      MakeNote(logGroup, "Information sent to log file/window after each print file transfer"));
  CBlogDate = MakeChild<QCheckBox>(logGroup, "CBlogDate", QStringLiteral("Date"));
  // The Date box starts checked, which holds until ShowSettings sets it from the kernel's values.
  CBlogDate->setChecked(true);
  CBlogTime = MakeChild<QCheckBox>(logGroup, "CBlogTime", QStringLiteral("Time"));
  CBlogFilename = MakeChild<QCheckBox>(logGroup, "CBlogFilename", QStringLiteral("File name"));
  CBlogPrinteraddress =
      MakeChild<QCheckBox>(logGroup, "CBlogPrinteraddress", QStringLiteral("Printer address"));
  QHBoxLayout* boxes = Row(log);
  for (QCheckBox* box : {CBlogDate, CBlogTime, CBlogFilename, CBlogPrinteraddress})
    boxes->addWidget(box);
  boxes->addStretch(1);
  // The log limit ranges from 100 to 10000 lines in steps of 50 and starts at 1000.
  SElogMaxSize = MakeSpin(logGroup, "SElogMaxSize", 100, 10000, 50, 1000);
  QHBoxLayout* size = Row(log);
  size->addWidget(SElogMaxSize);
  // The note takes stretch 1, so the spin box keeps its natural width beside it.
  size->addWidget(MakeNote(logGroup, "maximum no. of lines in log file (Spoolwatcher.log)"), 1);
  log->addWidget(MakeNote(logGroup, "File will be trucated to 67% if limit is reached"));
  left->addWidget(logGroup);

  QVBoxLayout* service = MakeGroup(
      page, "Panel3", "System service (root and a running systemd needed)", "#5", &Panel3);
  // The warning panel is built hidden, centred and bold in red; it fills its own background.
  Panel5 = MakeChild<QLabel>(Panel3, "Panel5",
                             QStringLiteral("System service settings are not allowed under "
                                            "the current user account!\nPlease run Spoolwatch "
                                            "as root, with systemd running."));
  Panel5->setAutoFillBackground(true);
  Panel5->setAlignment(Qt::AlignCenter);
  Panel5->setWordWrap(true);
  QFont bold = Panel5->font();
  bold.setBold(true);
  Panel5->setFont(bold);
  QPalette red = Panel5->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  Panel5->setPalette(red);
  Panel5->hide();
  service->addWidget(Panel5);
  service->addWidget(MakeNote(Panel3, "Prepare Spoolwatch for the systemd system service"));
  service->addWidget(MakeNote(Panel3, "Path to the program file (spoolwatcher)"));
  EDservicePath = MakeChild<QLineEdit>(Panel3, "EDservicePath");
  // Looks like a label, but can be edited.
  EDservicePath->setFrame(false);
  service->addWidget(EDservicePath);
  EDaccountName = MakeChild<QLineEdit>(Panel3, "EDaccountName");
  EDaccountPassword = MakeChild<QLineEdit>(Panel3, "EDaccountPassword");
  // A password is never shown in clear on screen.
  EDaccountPassword->setEchoMode(QLineEdit::Password);
  // The labels sit in column 0, and column 1 takes all spare width, so both fields line up at the
  // same left edge.
  auto account = std::make_unique<QGridLayout>();
  account->addWidget(MakeNote(Panel3, "Account name"), 0, 0);
  account->addWidget(EDaccountName, 0, 1);
  account->addWidget(MakeNote(Panel3, "Password"), 1, 0);
  account->addWidget(EDaccountPassword, 1, 1);
  account->setColumnStretch(1, 1);
  service->addLayout(account.release());
  service->addWidget(
      MakeNote(Panel3, "Leave empty to run the service as root (no password is needed)"));
  BNinstallService =
      MakeChild<QPushButton>(Panel3, "BNinstallService", QStringLiteral("Install service"));
  BNrestartService =
      MakeChild<QPushButton>(Panel3, "BNrestartService", QStringLiteral("Start service"));
  // Start and Uninstall begin disabled, while Install is enabled from the start.
  BNrestartService->setEnabled(false);
  BNremoveService = MakeChild<QPushButton>(Panel3, "BNremoveService", QStringLiteral("Uninstall"));
  BNremoveService->setEnabled(false);
  QHBoxLayout* serviceButtons = Row(service);
  for (QPushButton* button : {BNinstallService, BNrestartService, BNremoveService})
    serviceButtons->addWidget(button);
  left->addWidget(Panel3);

  QFrame* errorGroup = nullptr;
  QVBoxLayout* errors =
      MakeGroup(page, "GroupSystemErrors", "System error handling", nullptr, &errorGroup);
  errors->addWidget(MakeNote(
      errorGroup, "Here you may override certain standard settings of the Spoolwatch kernel"));
  CBdebug = MakeChild<WrappingCheckBox>(
      errorGroup, "CBdebug", QStringLiteral("Debug modus - Enables more detailed error logging"));
  CBnoStopOnError = MakeChild<WrappingCheckBox>(
      errorGroup, "CBnoStopOnError",
      QStringLiteral("Keep Spoolwatch running after file handling errors (default = unchecked)"));
  CBnoStopOnError->setEnabled(false);
  QLabel* warning = MakeNote(errorGroup,
                             "Be very careful with this one: errors during file deletion or file "
                             "moving may result in endless printing of the same page(s) !");
  QPalette warn = warning->palette();
  warn.setColor(QPalette::WindowText, Qt::red);
  warning->setPalette(warn);
  warning->setIndent(18);
  CBaccessCheckAtStart = MakeChild<WrappingCheckBox>(
      errorGroup, "CBaccessCheckAtStart",
      QStringLiteral(
          "Printer and folders access privileges checking at service or application startup"));
  QLabel* startupNote = MakeNote(errorGroup,
                                 "A high number of print channels may result in high CPU activity "
                                 "and low system responsiveness at startup.");
  startupNote->setIndent(18);
  // The casts give the initializer list one element type, since it mixes labels and check boxes.
  for (QWidget* row : {static_cast<QWidget*>(CBdebug), static_cast<QWidget*>(CBnoStopOnError),
                       static_cast<QWidget*>(warning), static_cast<QWidget*>(CBaccessCheckAtStart),
                       static_cast<QWidget*>(startupNote)})
    errors->addWidget(row);
  right->addWidget(errorGroup);

  QFrame* pdfGroup = nullptr;
  QVBoxLayout* pdf = MakeGroup(page, "GroupPdfEngine", "PDF rendering engine", nullptr, &pdfGroup);
  RBpdf1 = MakeChild<WrappingRadioButton>(
      pdfGroup, "RBpdf1",
      QStringLiteral("Standard quality SQ rendering engine (direct printing) - faster processing"));
  // SQ is the engine chosen until ShowSettings sets the pair from the kernel's values.
  RBpdf1->setChecked(true);
  RBpdf2 = MakeChild<WrappingRadioButton>(
      pdfGroup, "RBpdf2",
      QStringLiteral("HQ renderering engine (generates intermediate tif-files) - slower "
                     "processing, mostly excellent results"));
  pdf->addWidget(RBpdf1);
  pdf->addWidget(RBpdf2);
  left->addWidget(pdfGroup);
  // The stretch pushes the left groups to the top. On the right, the help panel's stretch takes
  // the spare height instead.
  left->addStretch(1);

  QFrame* folderGroup = nullptr;
  QVBoxLayout* folder =
      MakeGroup(page, "GroupDefaultFolder", "Default print file folder", "#16", &folderGroup);
  folder->addWidget(MakeNote(
      folderGroup,
      "Folder path to be offered as print file directory when creating a new print channel"));
  EDdefaultPrintFolder = MakeChild<QLineEdit>(folderGroup, "EDdefaultPrintFolder");
  folder->addWidget(EDdefaultPrintFolder);
  folder->addWidget(MakeNote(
      folderGroup, "Leave empty to allow Spoolwatch offering the latest created file folder"));
  right->addWidget(folderGroup);

  QFrame* timingGroup = nullptr;
  QVBoxLayout* timing = MakeGroup(page, "GroupSystemTiming", "System timing", "#17", &timingGroup);
  // The CPU limit ranges from 10 to 100 percent in steps of 10 and starts at 100.
  SEmaxCPUload = MakeSpin(timingGroup, "SEmaxCPUload", 10, 100, 10, 100);
  QHBoxLayout* load = Row(timing);
  load->addWidget(SEmaxCPUload);
  load->addWidget(
      MakeNote(timingGroup, "%  Maximum background CPU load to pause Spoolwatch activity"), 1);
  timing->addWidget(MakeNote(timingGroup,
                             "The cyclic print file scanning is temporarily interrupted if the "
                             "CPU load is exceeding the set limit"));
  right->addWidget(timingGroup);

  HelpBasicSetup = MakeChild<TKHelp>(page, "HelpBasicSetup");
  // The help panel opens at topic "#1", the same topic as the log group's hint.
  SetUpWindowHelpPanel(*HelpBasicSetup, QStringLiteral("HelpBasicSetup"), "#1");
  right->addWidget(HelpBasicSetup, 1);
}

void TForm1::ConnectGeneralTab() {
  for (QCheckBox* box : {CBlogDate, CBlogTime, CBlogFilename, CBlogPrinteraddress, CBdebug,
                         CBaccessCheckAtStart, CBnoStopOnError}) {
    // Every check box and both spin boxes lead to CBlogDateClick, which only sets SettingsChanged.
    // Programmatic changes fire these signals too, so ShowSettings also marks the settings as
    // changed.
    connect(box, &QCheckBox::toggled, this, &TForm1::CBlogDateClick);
  }
  for (QSpinBox* spin : {SElogMaxSize, SEmaxCPUload}) {
    connect(spin, &QSpinBox::valueChanged, this, &TForm1::CBlogDateClick);
  }
  // toggled fires both for the button turning on and for the other one turning off. Acting only on
  // checked calls exactly one click handler per switch.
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
  // A direct child counts as the control itself, such as the text field inside a spin box that
  // actually receives the press.
  auto within = [watched](QWidget* control) {
    return watched == control || watched->parent() == control;
  };
  // A press into any of the five controls counts as a change. Focus entering counts only for the
  // folder field, such as tabbing into it.
  if (type == QEvent::MouseButtonPress) {
    return within(SElogMaxSize) || within(SEmaxCPUload) || within(EDdefaultPrintFolder) ||
           within(EDaccountName) || within(EDaccountPassword);
  }
  return type == QEvent::FocusIn && within(EDdefaultPrintFolder);
}

void TForm1::SettingsToControls() {
  // The base is taken from the controls, not from the kernel, so a value a spin box clamped, such
  // as a log limit of 50 shown as 100, does not look changed at the next save.
  ShowSettings(kernel_.Settings());
  // The values as the controls hold them (a spin box clamps) are what a save compares with.
  settingsBase_ = ControlSettings();
}

void TForm1::ShowSettings(const SettingsValues& values) {
  // Without a kernel log, the log size box keeps whatever value it already holds.
  SElogMaxSize->setValue(kernel_.Log() ? values.MaxLogSize : SElogMaxSize->value());
  SEmaxCPUload->setValue(values.MaxCPUload);
  CBminimize->setChecked(values.StartMinimized);
  CBlogDate->setChecked(values.LogDate);
  CBlogTime->setChecked(values.LogTime);
  CBlogFilename->setChecked(values.LogFilename);
  CBlogPrinteraddress->setChecked(values.LogPrinter);
  CBdebug->setChecked(values.DebugMode);
  CBaccessCheckAtStart->setChecked(values.StartUpCheck);
  // Both buttons are set explicitly; the one turning on runs its click handler through the toggled
  // connection.
  RBpdf1->setChecked(!values.UseHQengine);
  RBpdf2->setChecked(values.UseHQengine);
  EDdefaultPrintFolder->setText(QString::fromStdU16String(values.DefaultFileFolder));
}

SettingsValues TForm1::ControlSettings() const {
  // The settings the window does not show (the document limits) keep their values.
  SettingsValues values = kernel_.Settings();
  // Only the shown fields are overwritten on a copy of the kernel's current settings.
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
  return values;
}

int32_t TForm1::SaveSettings() {
  // Without an application directory nothing is written, 0 is returned, and SettingsChanged keeps
  // its value.
  if (kernel_.AppDirectory().empty()) return 0;
  const SettingsValues values = ControlSettings();
  // Debug mode reaches the kernel before the file write, so it takes effect even when the write
  // fails.
  kernel_.SetDebugMode(values.DebugMode);
  // Only what was changed here goes into the file as it is now: a setting another program
  // changed meanwhile stays, and is shown.
  const std::optional<SettingsValues> saved = kernel_.UpdateSettingsFile(settingsBase_, values);
  // Not written (the reason is in the log): the changes stay pending, the next save tries again.
  if (!saved) return 0;
  // A result that differs from what was sent holds another program's changes, so the controls show
  // the merged values.
  if (*saved != values) ShowSettings(*saved);
  // The base is read back from the controls after they show the merged values, so the next save
  // compares against what the file now holds.
  settingsBase_ = ControlSettings();
  SettingsChanged = false;
  return 1;
}

void TForm1::FollowSettingsFile() {
  // Pending changes are kept; their save applies them to what the file holds then.
  if (SettingsChanged || kernel_.ScanningActive() || !kernel_.FollowSettingsFile()) return;
  // Showing the settings fires the change signals, which set SettingsChanged; the next line clears
  // it again.
  SettingsToControls();
  // Showing the values is no change of the user's.
  SettingsChanged = false;
}

void TForm1::CBlogDateClick() {
  SettingsChanged = true;
}

void TForm1::RBpdf1Click() {
  // The other engine is cleared explicitly, and its toggled(false) calls no handler.
  RBpdf2->setChecked(false);
  SettingsChanged = true;
}

void TForm1::RBpdf2Click() {
  // This mirrors RBpdf1Click; UseHQengine is later read from RBpdf2 alone.
  RBpdf1->setChecked(false);
  SettingsChanged = true;
}
