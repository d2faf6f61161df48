// The window's state display: rules in order (scanning, service installed, service running, no
// service start beside scanning, rights); where two touch the same control, the later one wins.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include "frame/TForm1.h"
#include "kernel/Kernel.h"
#include "platform/Text.h"
#include "service/NTService.h"

namespace {

// Changes the Window role on a copy of the label's palette, sets that copy back, and sets the
// text.
void ShowPanel(QLabel* panel, const QColor& colour, const char* text) {
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, colour);
  panel->setPalette(palette);
  panel->setText(QString::fromLatin1(text));
}

// Only the Text role changes, so the view's background stays as it was.
void SetTextColour(QPlainTextEdit* view, const QColor& colour) {
  QPalette palette = view->palette();
  palette.setColor(QPalette::Text, colour);
  view->setPalette(palette);
}

}  // namespace

// Applies the rules in order, and later rules overwrite earlier ones on shared controls: when
// scanning and service both run, the running rule re-enables Quit, hides LBquit and shows its own
// panel text.
void TForm1::RefreshState() {
  const int general = PageControl1->indexOf(TabSheet1);
  const int channels = PageControl1->indexOf(TabSheet2);
  const int layout = PageControl1->indexOf(TabSheet4);

  if (kernel_.ScanningActive()) {
    BNstartStop->setText(QStringLiteral("Stop scanning"));
    ShowPanel(Panel, QColor(0x15, 0xC8, 0x6F), "Spoolwatch is running as desktop application");
    // While scanning, every caption is blanked and the channel tab is disabled. Only general and
    // channel captions come back when scanning stops.
    PageControl1->setTabText(general, QString());
    PageControl1->setTabText(channels, QString());
    PageControl1->setTabText(layout, QString());
    BNquit->setEnabled(false);
    LBquit->show();
    PageControl1->setTabEnabled(channels, false);
  } else {
    BNstartStop->setText(QStringLiteral("Start scanning"));
    ShowPanel(Panel, QColor(0xFF, 0x6F, 0x55), "Spoolwatch is inactive");
    // The page layout tab's caption belongs to the channel tab, which names it per channel.
    PageControl1->setTabText(general, QStringLiteral("General setup"));
    PageControl1->setTabText(channels, QStringLiteral("Print channel settings"));
    BNquit->setEnabled(true);
    LBquit->hide();
    PageControl1->setTabEnabled(channels, true);
  }

  const bool installed = service_.ServiceInstalled;
  BNinstallService->setEnabled(!installed);
  BNremoveService->setEnabled(installed);
  BNrestartService->setEnabled(installed);
  BNrestartService2->setEnabled(installed);
  EDaccountName->setEnabled(!installed);
  EDaccountPassword->setEnabled(!installed);
  if (installed) {
    // The "Start" captions set here are replaced by the "Stop" ones further on while the service
    // runs.
    BNrestartService->setText(QStringLiteral("&Start service"));
    BNrestartService2->setText(QStringLiteral("&Start Spoolwatch service"));
    EDaccountName->setText(
        QString::fromStdString(platform::CodePageToUtf8(service_.ServiceAccount)));
  } else {
    EDaccountName->clear();
  }

  if (service_.ServiceRunning) {
    BNremoveService->setEnabled(false);
    BNstartStop->setEnabled(false);
    BNrestartService->setText(QStringLiteral("&Stop service"));
    BNrestartService2->setText(QStringLiteral("&Stop Spoolwatch service"));
    ShowPanel(Panel, QColor(0x00, 0x98, 0xE1), "Spoolwatch is running as system service");
    // Another process writes the log: the view follows the file.
    if (!TimerLogCheck.isActive()) TimerLogCheck.start();
    BNquit->setEnabled(true);
    LBquit->hide();
    SetTextColour(Quittungen, QColor(0x00, 0x00, 0xFF));
  } else {
    TimerLogCheck.stop();
    BNstartStop->setEnabled(true);
    SetTextColour(Quittungen, Qt::black);
  }

  // While this window scans, a started service would scan the same folders beside it.
  if (kernel_.ScanningActive() && !service_.ServiceRunning) {
    BNrestartService->setEnabled(false);
    BNrestartService2->setEnabled(false);
  }

  // Coming last, this rule disables every service control without admin rights, whatever the rules
  // above set.
  if (service_.AdminRights) {
    Panel5->hide();
  } else {
    BNinstallService->setEnabled(false);
    BNremoveService->setEnabled(false);
    BNrestartService->setEnabled(false);
    BNrestartService2->setEnabled(false);
    EDaccountName->setEnabled(false);
    EDaccountPassword->setEnabled(false);
    Panel5->show();
  }
  RefreshTray();
}
