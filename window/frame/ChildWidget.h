#pragma once
// Widgets and layouts that their parent owns (Qt deletes children with their parent), and the
// window's round indicators.
#include <QFrame>
#include <QWidget>
#include <memory>
#include <utility>

template <typename W, typename... Args>
W* MakeChild(QWidget* parent, const char* name, Args&&... args) {
  auto widget = std::make_unique<W>(std::forward<Args>(args)...);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setParent(parent);
  // From here on the parent owns the widget.
  return widget.release();
}

// A layout set on its widget, which owns it from then on.
template <typename L>
L* LayoutOf(QWidget* owner) {
  return std::make_unique<L>(owner).release();
}

// Colours a round indicator ("shape"); the colour is also kept as its property "colour".
inline void PaintCircle(QFrame* circle, const char* colour) {
  circle->setProperty("colour", QString::fromLatin1(colour));
  circle->setStyleSheet(QStringLiteral("QFrame { background: %1; border: 1px solid #606060; "
                                       "border-radius: %2px; }")
                            .arg(QLatin1String(colour))
                            .arg(circle->width() / 2));
}
