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
