// The "Main window" tab: its controls, the start sequence, start and stop of scanning, the tab
// change, the CPU bar and quitting.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "frame/ChildWidget.h"
#include "frame/DialogAnswers.h"
#include "frame/TForm1.h"
#include "frame/WindowPictures.h"
#include "kernel/Kernel.h"
#include "kernel/Log.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "service/NTService.h"
#include "tabmain/ChannelStatePanel.h"
#include "tabmain/ErrorLines.h"
#include "tabprinters/Tabprinters.h"

namespace {

const QColor kBarForeground(0xFF, 0xFF, 0x80);
const QColor kBarBackground(0xB7, 0xB7, 0xB7);
const QColor kBarBusy(0x80, 0x80, 0x80);
const QColor kBarBelowLimit(0x22, 0xB3, 0x6A);
const QColor kBarAtLimit(0xFF, 0x80, 0x80);

}  // namespace

void TForm1::BuildMainTab() {
  QWidget* page = TabSheet3;
  Image1 = MakeChild<QLabel>(page, "Image1");
  Image1->setFixedSize(281, 150);
  Image1->setPixmap(ProductPicture());

  Panel = MakeChild<QLabel>(page, "Panel");
  Panel->setMinimumHeight(44);
  Panel->setAlignment(Qt::AlignCenter);
  Panel->setAutoFillBackground(true);
  QFont panelFont = Panel->font();
  panelFont.setBold(true);
  Panel->setFont(panelFont);

  BNstartStop = MakeChild<QPushButton>(page, "BNstartStop", QStringLiteral("Start scanning"));
  connect(BNstartStop, &QPushButton::clicked, this, &TForm1::BNstartStopClick);
  BNrestartService2 =
      MakeChild<QPushButton>(page, "BNrestartService2", QStringLiteral("Start as system service"));
  BNrestartService2->setEnabled(false);
  connect(BNrestartService2, &QPushButton::clicked, this, &TForm1::BNrestartServiceClick);
  for (QPushButton* button : {BNstartStop, BNrestartService2}) button->setMinimumHeight(32);

  Label66 = MakeChild<QLabel>(page, "Label66", QStringLiteral("CPU load"));
  CPUbar1 = MakeChild<QProgressBar>(page, "CPUbar1");
  CPUbar1->setRange(0, 100);
  CPUbar1->setValue(0);
  QPalette bar = CPUbar1->palette();
  bar.setColor(QPalette::Base, kBarBackground);
  bar.setColor(QPalette::Window, kBarBackground);
  CPUbar1->setPalette(bar);
  SetCpuBarColour(kBarForeground);

  OEMlogo = MakeChild<QLabel>(page, "OEMlogo");
  OEMlogo->setFixedHeight(90);
  OEMlogo->hide();

  Quittungen = MakeChild<QPlainTextEdit>(page, "Quittungen");
  Quittungen->setReadOnly(true);
  Quittungen->setLineWrapMode(QPlainTextEdit::NoWrap);
  Quittungen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Quittungen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette view = Quittungen->palette();
  view.setColor(QPalette::Base, QColor(0xD4, 0xD0, 0xC8));
  view.setColor(QPalette::Text, Qt::black);
  Quittungen->setPalette(view);
  HighlightErrorLines(*Quittungen->document());
  channelStates_ = MakeChild<ChannelStatePanel>(page, "ChannelStatesPanel", kernel_);

  BNminimize = MakeChild<QPushButton>(page, "BNminimize", QStringLiteral("&Minimize to tray"));
  connect(BNminimize, &QPushButton::clicked, this, &TForm1::BNminimizeClick);
  CBminimize = MakeChild<QCheckBox>(page, "CBminimize",
                                    QStringLiteral("Always start minimized to system tray"));
  LBquit = MakeChild<QLabel>(page, "LBquit",
                             QStringLiteral("Stop operation before quitting Spoolwatch"));
  LBquit->hide();
  BNquit = MakeChild<QPushButton>(page, "BNquit", QStringLiteral("&Quit application"));
  connect(BNquit, &QPushButton::clicked, this, &TForm1::BNquitClick);
  // A setting like the others: the user's click marks it to be saved (the program's own loading
  // of the box does not).
  connect(CBminimize, &QCheckBox::clicked, this, &TForm1::CBlogDateClick);
  for (QPushButton* button : {BNminimize, BNquit}) button->setMinimumHeight(32);

  // Sizes follow the texts in the system's fonts: layouts, not fixed places.
  auto* column = LayoutOf<QVBoxLayout>(page);
  column->setContentsMargins(8, 8, 8, 8);
  auto top = std::make_unique<QHBoxLayout>();
  top->addWidget(Image1, 0, Qt::AlignTop);
  auto state = std::make_unique<QVBoxLayout>();
  state->addWidget(Panel);
  auto buttons = std::make_unique<QHBoxLayout>();
  buttons->addWidget(BNstartStop);
  buttons->addWidget(BNrestartService2);
  state->addLayout(buttons.release());
  state->addStretch(1);
  top->addLayout(state.release(), 3);
  auto load = std::make_unique<QVBoxLayout>();
  load->addWidget(Label66);
  load->addWidget(CPUbar1);
  load->addWidget(OEMlogo);
  load->addStretch(1);
  top->addLayout(load.release(), 2);
  column->addLayout(top.release());
  column->addWidget(channelStates_, 1);
  column->addWidget(Quittungen, 2);
  auto bottom = std::make_unique<QHBoxLayout>();
  bottom->addWidget(BNminimize);
  bottom->addWidget(CBminimize);
  bottom->addStretch(1);
  bottom->addWidget(LBquit);
  bottom->addWidget(BNquit);
  column->addLayout(bottom.release());
}

void TForm1::TimerStartTimer() {
  TimerStart.stop();
  // The installed printers are asked for by the channel tab when it fills its printer box.
  if (kernel_.Log() && platform::FileExists(platform::CodePageToUtf8(kernel_.Log()->LogFileName))) {
    LoadLogView();
    ScrollLogViewToEnd();
  }
  int32_t read = kernel_.ReadSettings(false);
  if (read != 0) {
    // A converted channel file is written back at once; the settings file always is.
    if (read == 2) kernel_.SaveConvertedChannelFile();
    SettingsToControls();
    SaveSettings();
  } else {
    // Without settings the user is taken to them first.
    QSignalBlocker quiet(PageControl1);
    PageControl1->setCurrentWidget(TabSheet1);
    shownPage_ = TabSheet1;
  }
  EDservicePath->setText(QString::fromStdString(platform::CodePageToUtf8(service_.ServiceExePath)));
  if (!service_.NtPlatform) Panel3->setEnabled(false);
  hintRouting_ = true;
  RefreshState();
  // The channels are known now; from here on the service's timer keeps their state current (not
  // every status line: each look reads every channel's folder).
  channelStates_->Refresh();

  if (QFile::exists(QDir::current().filePath(QStringLiteral("OEMlogo.bmp")))) {
    OEMlogo->show();
    OEMlogo->setFixedWidth(275);
    OEMlogo->setPixmap(QPixmap(QDir::current().filePath(QStringLiteral("OEMlogo.bmp"))));
  }
  TBNArea->hide();
  if (CBminimize->isChecked()) {
    BNminimizeClick();
    if (TBNArea->isVisible()) hide();
  }

  if (service_.ServiceRunning && kernel_.ServiceSetupMode()) {
    QMessageBox note(QMessageBox::NoIcon, QStringLiteral("Please note..."),
                     QStringLiteral("Spoolwatch is already running as system service on this "
                                    "computer - You may change settings here. Restart the service "
                                    "to import new settings !"),
                     QMessageBox::Ok);
    GiveAnswersMnemonics(note);
    note.exec();
  } else if (kernel_.ChannelCount() > 0 && !service_.ServiceInstalled) {
    // A desktop installation with channels and without a service scans by itself; the loop
    // runs inside this handler until it is stopped.
    RunScanningLoop();
  }
}

void TForm1::PageControl1Change(int index) {
  EDaccountPassword->clear();
  if (kernel_.ScanningActive()) {
    // While scanning the user stays on the Main window tab.
    QSignalBlocker quiet(PageControl1);
    PageControl1->setCurrentWidget(TabSheet3);
    return;
  }
  QWidget* page = PageControl1->widget(index);
  const auto channelPage = [this](const QWidget* p) { return p == TabSheet2 || p == TabSheet4; };
  // Leaving the two channel pages with unsaved edits asks; a cancel keeps the user there.
  if (channelPage(shownPage_) && !channelPage(page) && !ChannelTab->ResolveUnsavedChanges()) {
    // The user keeps editing the open channel.
    QSignalBlocker quiet(PageControl1);
    PageControl1->setCurrentWidget(shownPage_);
    return;
  }
  shownPage_ = page;
  emit ChannelSortReset();
  bool saved = false;
  if (SettingsChanged) {
    SaveSettings();
    saved = true;
  }
  if (page == TabSheet2) emit ChannelPageEntered(saved || !channelTabShown_);
  if (page == TabSheet2) channelTabShown_ = true;
  RefreshState();
  if (page != TabSheet2) emit ChannelPageLeft();
}

void TForm1::BNstartStopClick() {
  if (!kernel_.ScanningActive()) {
    // The loop runs inside this handler until it ends.
    RunScanningLoop();
  } else {
    kernel_.RequestStop();
  }
  RefreshState();
}

void TForm1::RunScanningLoop() {
  std::string failure;
  try {
    kernel_.StartScanning();
    return;
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "unknown exception";
  }
  // The kernel has cleared its scanning state and released the PDF engine.
  const std::u16string text = u"ERROR Print channel scanning ended by an unexpected error: " +
                              platform::Utf8ToUtf16(failure);
  kernel_.Report(text);
  QMessageBox shown(QMessageBox::Critical, QStringLiteral("Spoolwatch"),
                    QString::fromStdU16String(text), QMessageBox::Ok, this);
  GiveAnswersMnemonics(shown);
  shown.exec();
}

void TForm1::BNquitClick() {
  // Settings changed and not yet saved go into the file before the program ends; when they cannot
  // be written (the reason is in the log) the user decides.
  if (SettingsChanged && SaveSettings() == 0) {
    QMessageBox question(QMessageBox::Warning, QStringLiteral("Spoolwatch"),
                         QStringLiteral("The changed settings could not be saved (see the log). "
                                        "Quit anyway and lose them?"),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setObjectName(QStringLiteral("UnsavedSettingsQuestion"));
    question.setDefaultButton(QMessageBox::No);
    GiveAnswersMnemonics(question);
    if (question.exec() != QMessageBox::Yes) return;
  }
  // Ends the application's event loop; the entry then releases the program-wide objects.
  QCoreApplication::exit(0);
}

void TForm1::TimerCheckChangesTimer() {
  if (PageControl1->currentWidget() == TabSheet3) {
    // While scanning the loop measures the load itself.
    if (!kernel_.ScanningActive()) kernel_.MeasureCpuLoad();
    CPUbar1->setValue(std::clamp(kernel_.LastCpuLoad(), 0, 100));
    if (!kernel_.FolderScanIdle()) {
      SetCpuBarColour(kBarBusy);
    } else {
      // At 100 the pause is off: the bar never shows a pause that cannot happen.
      const bool pausing =
          SEmaxCPUload->value() < 100 && kernel_.LastCpuLoad() >= SEmaxCPUload->value();
      SetCpuBarColour(pausing ? kBarAtLimit : kBarBelowLimit);
    }
  }
  FollowSettingsFile();
  QWidget* shown = PageControl1->currentWidget();
  if (shown == TabSheet2 || shown == TabSheet4) emit ChannelWatchTick();
  // Copies held for test printouts are followed also while nothing scans; while scanning runs,
  // its loop follows them.
  if (!kernel_.ScanningActive()) kernel_.FollowHeldJobsWhenDue();
}

void TForm1::SetCpuGaugeGrey() {
  SetCpuBarColour(kBarBusy);
}

void TForm1::SetCpuBarColour(const QColor& colour) {
  QPalette bar = CPUbar1->palette();
  bar.setColor(QPalette::Highlight, colour);
  CPUbar1->setPalette(bar);
}
