#pragma once
// Creates a widget that its parent owns (Qt deletes children with their parent), named for
// lookup by objectName.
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
