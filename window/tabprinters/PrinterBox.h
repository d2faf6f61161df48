#pragma once
// The printer box of the channel tab: an editable list of the installed printers that says when it
// is about to open, so that it lists the printers as they are then.
#include <QComboBox>

class PrinterBox : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;

 signals:
  // The list is about to open (by the mouse, F4 or Alt+Down).
  void ListOpening();

 protected:
  void showPopup() override {
    emit ListOpening();
    QComboBox::showPopup();
  }
};
