#pragma once
// The window's spin box: every digit typed is kept, also on the way to a number outside the
// range ("2" of "25" in an hour box), and leaving the box pulls the number into the range (25
// reads 23); a text that is no number reads as the lower bound.
#include <QSpinBox>

class ClampingSpinBox : public QSpinBox {
  Q_OBJECT

 public:
  using QSpinBox::QSpinBox;

 protected:
  QValidator::State validate(QString& text, int& pos) const override;
  void fixup(QString& text) const override;
};
