/*
 * Polls the desktop lock every second from a timer that the window owns. On a knock it shows the
 * window as a tray click does. The lock must outlive the window.
 */
#include "frame/SecondStart.h"

#include <QTimer>
#include <memory>

#include "frame/TForm1.h"
#include "platform/Lock.h"

void ShowOnSecondStart(TForm1& form, platform::Lock& desktopLock) {
  // The window owns the timer.
  auto* watch = std::make_unique<QTimer>(&form).release();
  watch->setObjectName(QStringLiteral("SecondStartWatch"));
  watch->setInterval(1000);
  QObject::connect(watch, &QTimer::timeout, &form, [&form, &desktopLock] {
    if (desktopLock.Knocked()) form.TBNAreaLeftClick();
  });
  watch->start();
}
