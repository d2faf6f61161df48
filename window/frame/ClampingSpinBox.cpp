#include "frame/ClampingSpinBox.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// Digits with an optional leading minus: a number in the making, whatever its size.
bool IsNumberText(const QString& text) {
  static const QRegularExpression number(QStringLiteral("^-?\\d{1,9}$"));
  return number.match(text).hasMatch();
}

}  // namespace

QValidator::State ClampingSpinBox::validate(QString& text, int& pos) const {
  const QString bare = text.trimmed();
  if (bare.isEmpty() || bare == QStringLiteral("-")) return QValidator::Intermediate;
  if (!IsNumberText(bare)) return QValidator::Invalid;
  const long long value = bare.toLongLong();
  if (value >= minimum() && value <= maximum()) return QSpinBox::validate(text, pos);
  // Out of range for now: kept, and pulled into the range when the box is left.
  return QValidator::Intermediate;
}

void ClampingSpinBox::fixup(QString& text) const {
  const QString bare = text.trimmed();
  long long value = minimum();
  if (IsNumberText(bare)) value = std::clamp<long long>(bare.toLongLong(), minimum(), maximum());
  text = textFromValue(static_cast<int>(value));
}
