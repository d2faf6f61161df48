#pragma once
// A check box or radio button whose text wraps onto further lines within the width the layout
// gives it, so that a long text is never cut; a click anywhere on it counts, as on its text.
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <type_traits>
#include <utility>

template <typename Button>
class Wrapping : public Button {
 public:
  template <typename... Args>
  explicit Wrapping(Args&&... args) : Button(std::forward<Args>(args)...) {
    // As high as the wrapped text needs at the width given: not fixed at one line.
    QSizePolicy policy = this->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    this->setSizePolicy(policy);
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const QRect text = this->fontMetrics().boundingRect(
        QRect(0, 0, std::max(width - TextLeft(), 1), 100000), Qt::TextWordWrap, this->text());
    return std::max(text.height(), Indicator()) + 4;
  }
  QSize sizeHint() const override {
    // At most kPreferredTextWidth wide on one line, wrapped beyond: layouts that go by the size
    // hint give the wrapped lines their height.
    const int oneLine = this->fontMetrics().horizontalAdvance(this->text()) + 2;
    const int width = TextLeft() + std::min(oneLine, kPreferredTextWidth);
    return {width, heightForWidth(width)};
  }
  QSize minimumSizeHint() const override {
    const int width = TextLeft() + this->fontMetrics().horizontalAdvance(QStringLiteral("M")) * 12;
    return {width, heightForWidth(width)};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    this->initStyleOption(&option);
    QStyleOptionButton indicator = option;
    indicator.rect =
        QRect(0, (this->fontMetrics().height() - Indicator()) / 2 + 2, Indicator(), Indicator());
    painter.drawPrimitive(kRadio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox,
                          indicator);
    const QRect text(TextLeft(), 2, this->width() - TextLeft(), this->height() - 2);
    this->style()->drawItemText(&painter, text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                this->palette(), this->isEnabled(), this->text(),
                                QPalette::WindowText);
  }
  bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }

 private:
  static constexpr bool kRadio = std::is_base_of_v<QRadioButton, Button>;
  static constexpr int kPreferredTextWidth = 360;
  int Indicator() const {
    return this->style()->pixelMetric(
        kRadio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, nullptr, this);
  }
  int TextLeft() const {
    return Indicator() + this->style()->pixelMetric(kRadio ? QStyle::PM_RadioButtonLabelSpacing
                                                           : QStyle::PM_CheckBoxLabelSpacing,
                                                    nullptr, this);
  }
};

using WrappingCheckBox = Wrapping<QCheckBox>;
using WrappingRadioButton = Wrapping<QRadioButton>;
