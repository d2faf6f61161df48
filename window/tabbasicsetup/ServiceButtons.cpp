// The service buttons of the General setup tab and the main tab: install, start or stop, and
// remove the service through the service wrapper; every outcome goes to the status line.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

#include "frame/TForm1.h"
#include "kernel/Kernel.h"
#include "platform/ScopeExit.h"
#include "platform/Text.h"
#include "service/NTService.h"
#include "service/UnitFile.h"

namespace {

std::string ToCodePage(const QString& text) {
  return platform::Utf8ToCodePage(text.toStdString());
}

QString FromCodePage(const std::string& text) {
  return QString::fromStdString(platform::CodePageToUtf8(text));
}

// The hourglass while the service manager works.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

void TForm1::BNinstallServiceClick() {
  service_.ServiceExePath = ToCodePage(EDservicePath->text());
  service_.AutoStart = true;
  if (EDaccountName->text().size() > 2) {
    service_.ServiceAccount = AccountFromSetupField(ToCodePage(EDaccountName->text()));
    // The service manager needs no password; the wrapper drops it.
    service_.ServicePassword = ToCodePage(EDaccountPassword->text());
  }
  // The password never stays on screen.
  EDaccountPassword->clear();
  if (service_.Install()) {
    StatusBar1->showMessage(QStringLiteral("Service installed"));
  } else {
    StatusBar1->showMessage(FromCodePage(service_.LastErrorText));
  }
  RefreshState();
}

void TForm1::BNrestartServiceClick() {
  // A service started while this window scans would scan the same folders.
  if (!service_.ServiceRunning && kernel_.ScanningActive()) return;
  BNrestartService->setEnabled(false);
  BNremoveService->setEnabled(false);
  {
    WaitCursor hourglass;
    serviceBusy_ = true;
    platform::ScopeExit idle([this] { serviceBusy_ = false; });
    if (service_.ServiceRunning) {
      StatusBar1->showMessage(QStringLiteral("Stopping service - please wait ..."));
      if (service_.Stop()) {
        StatusBar1->showMessage(QStringLiteral("Service stopped"));
        service_.ServiceRunning = false;
      } else {
        StatusBar1->showMessage(QStringLiteral("Stopping service failed - try again !"));
      }
    } else {
      StatusBar1->showMessage(QStringLiteral("Starting service - please wait ..."));
      if (service_.Start()) {
        StatusBar1->showMessage(QStringLiteral("Service started"));
        service_.ServiceRunning = true;
      } else {
        StatusBar1->showMessage(QStringLiteral("Starting service failed! Check access privileges"));
      }
    }
  }
  RefreshState();
}

void TForm1::BNremoveServiceClick() {
  service_.ServiceExePath = ToCodePage(EDservicePath->text());
  if (service_.Remove()) {
    StatusBar1->showMessage(QStringLiteral("Service removed"));
    RefreshState();
  } else {
    StatusBar1->showMessage(FromCodePage(service_.LastErrorText));
  }
}

void TForm1::FollowServiceState() {
  if (serviceBusy_) return;
  const std::optional<bool> changed = service_.FollowState();
  if (!changed) {
    if (service_.LastErrorText != serviceStateFailure_) {
      serviceStateFailure_ = service_.LastErrorText;
      StatusBar1->showMessage(QStringLiteral("The service's state is unknown: ") +
                              FromCodePage(serviceStateFailure_));
    }
    return;
  }
  serviceStateFailure_.clear();
  if (*changed) RefreshState();
}
