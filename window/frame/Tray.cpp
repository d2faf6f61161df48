// The tray function: the window hides into the tray icon and comes back on its left click.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>

#include "frame/TForm1.h"

void TForm1::BNminimizeClick() {
  // Without a system tray (some desktops have none) a hidden window could never be brought
  // back: it is minimized to its task-bar button instead.
  if (!TrayAvailable || !TrayAvailable()) {
    showMinimized();
    return;
  }
  // A hidden window has no task-bar button; the tray icon stands in for it. A window hidden
  // while counted as minimized (after the window manager minimized and restored it) would be
  // mapped minimized again when shown: it hides as a normal window.
  setWindowState(windowState() & ~Qt::WindowMinimized);
  TBNArea->show();
  hide();
}

void TForm1::TBNAreaLeftClick() {
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  showNormal();
  raise();
  activateWindow();
  // The icon goes only once the window is back: never neither of the two.
  if (isVisible()) TBNArea->hide();
}

void TForm1::BuildTrayMenu() {
  trayMenu_ = std::make_unique<QMenu>();
  trayMenu_->setObjectName(QStringLiteral("TrayMenu"));
  QAction* show = trayMenu_->addAction(QStringLiteral("S&how window"));
  connect(show, &QAction::triggered, this, &TForm1::TBNAreaLeftClick);
  // The same as the main tab's buttons, with their captions and enabled states.
  trayStartStop_ = trayMenu_->addAction(QStringLiteral("Start scanning"));
  connect(trayStartStop_, &QAction::triggered, this, &TForm1::BNstartStopClick);
  trayMenu_->addSeparator();
  trayQuit_ = trayMenu_->addAction(QStringLiteral("&Quit application"));
  connect(trayQuit_, &QAction::triggered, this, &TForm1::BNquitClick);
  TBNArea->setContextMenu(trayMenu_.get());
}

void TForm1::RefreshTray() {
  QString startStop = BNstartStop->text();
  trayStartStop_->setText(startStop.replace(QLatin1Char('&'), QString()).insert(0, u'&'));
  trayStartStop_->setEnabled(BNstartStop->isEnabled());
  trayQuit_->setEnabled(BNquit->isEnabled());
  // The state as the main tab's panel tells it, for a window hidden in the tray.
  TBNArea->setToolTip(QStringLiteral("Spoolwatch Main Window\n") + Panel->text());
}
