#pragma once
// Acting on a modal dialog from a GUI test while the code under test runs the dialog's loop.
#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

// Runs `act` on the first modal widget of type W once it shows, while the caller's own modal
// loop runs; gives up after 10 s.
template <typename W>
void WhenModal(std::function<void(W*)> act) {
  auto* timer = new QTimer(qApp);  // deletes itself once done
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, act] {
    auto* widget = qobject_cast<W*>(QApplication::activeModalWidget());
    if (!widget && clock->elapsed() < 10000) return;
    timer->stop();
    timer->deleteLater();
    if (widget) act(widget);
  });
  timer->start(10);
}
