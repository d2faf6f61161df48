// The tray function: the window hides into the tray icon and comes back on its left click.
#include <QSystemTrayIcon>

#include "frame/TForm1.h"

void TForm1::BNminimizeClick() {
  // Without a system tray (some desktops have none) a hidden window could never be brought
  // back: it is minimized to its task-bar button instead.
  if (!TrayAvailable || !TrayAvailable()) {
    showMinimized();
    return;
  }
  // A hidden window has no task-bar button; the tray icon stands in for it.
  TBNArea->show();
  hide();
}

void TForm1::TBNAreaLeftClick() {
  show();
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  TBNArea->hide();
}
