#pragma once
// Help hints of the setup window's controls. A control's hint is its dynamic property "hint":
// "#5" names a paragraph of the help file; a hint "short|long" carries a tool tip text before
// the "|" and the paragraph after it. Any tab may set hints on its controls with SetHint; the
// window routes the hint under the mouse pointer to the active tab's help panel.
#include <QString>

class QWidget;

inline constexpr char kHintProperty[] = "hint";

void SetHint(QWidget* widget, const QString& hint);
// The widget's own hint; empty when it has none.
QString HintOf(const QWidget* widget);
// The part of a hint the help panel shows: the text after the first "|", or the whole hint.
QString LongHint(const QString& hint);
