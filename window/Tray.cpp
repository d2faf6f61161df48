// The tray function: the window hides into the tray icon and comes back on its left click.
#include <QSystemTrayIcon>

#include "TForm1.h"

void TForm1::BNminimizeClick() {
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
