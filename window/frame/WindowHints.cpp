/*
 * Keeps a control's hint in its dynamic property and splits off the part the help panel shows.
 */
#include "frame/WindowHints.h"

#include <QVariant>
#include <QWidget>

void SetHint(QWidget* widget, const QString& hint) {
  widget->setProperty(kHintProperty, hint);
}

QString HintOf(const QWidget* widget) {
  return widget->property(kHintProperty).toString();
}

QString LongHint(const QString& hint) {
  qsizetype bar = hint.indexOf(u'|');
  // For "a|b|c" this gives "b|c"; "#5" has no bar and comes back whole.
  return bar < 0 ? hint : hint.mid(bar + 1);
}
