#pragma once
// The texts of a window that do not fit the control that shows them: a label, button, check box,
// radio button or group title narrower (or, when it wraps, lower) than its text needs, and tab
// captions cut by their tab; and the controls that lie beyond their page's edges. Used on Qt's
// offscreen platform and on a real X server.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTabBar>
#include <QWidget>
#include <string>
#include <vector>

namespace clipping {

inline std::string Describe(const QWidget* widget, const QString& text, const QSize& need) {
  const QString name = widget->objectName().isEmpty()
                           ? QString::fromLatin1(widget->metaObject()->className())
                           : widget->objectName();
  return QStringLiteral("%1 \"%2\" is %3x%4, needs %5x%6")
      .arg(name, text)
      .arg(widget->width())
      .arg(widget->height())
      .arg(need.width())
      .arg(need.height())
      .toStdString();
}

// What a control needs to show its whole text at its present width.
inline QSize Need(QWidget* widget, const QString& text) {
  if (widget->hasHeightForWidth())
    return {widget->minimumSizeHint().width(), widget->heightForWidth(widget->width())};
  if (qobject_cast<QPushButton*>(widget)) {
    // A push button's size hint adds a minimum width of its own: only the text counts.
    return widget->fontMetrics().size(Qt::TextShowMnemonic, text) + QSize(4, 0);
  }
  return widget->sizeHint();
}

// Every visible control under root whose text is cut.
inline std::vector<std::string> ClippedTexts(QWidget* root) {
  std::vector<std::string> clipped;
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(root) || widget->width() <= 0) continue;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      if (!label->pixmap().isNull()) continue;
      text = label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      text = button->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
      const int titleWidth = group->fontMetrics().horizontalAdvance(group->title());
      if (titleWidth + 16 > group->width())
        clipped.push_back(Describe(group, group->title(), {titleWidth + 16, 0}));
      continue;
    } else if (auto* header = qobject_cast<QHeaderView*>(widget)) {
      // A column's caption (and its sort indicator) narrower than the column.
      for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i) || header->sectionSize(i) >= header->sectionSizeHint(i))
          continue;
        const QString caption = header->model()->headerData(i, header->orientation()).toString();
        clipped.push_back(QStringLiteral("%1 column \"%2\" is %3 wide, needs %4")
                              .arg(header->parentWidget()->objectName(), caption)
                              .arg(header->sectionSize(i))
                              .arg(header->sectionSizeHint(i))
                              .toStdString());
      }
      continue;
    } else if (auto* bar = qobject_cast<QTabBar*>(widget)) {
      for (int i = 0; i < bar->count(); ++i) {
        const int textWidth = bar->fontMetrics().horizontalAdvance(bar->tabText(i));
        if (textWidth > bar->tabRect(i).width())
          clipped.push_back(Describe(bar, bar->tabText(i), {textWidth, bar->tabRect(i).height()}));
      }
      continue;
    }
    if (text.isEmpty()) continue;
    const QSize need = Need(widget, text);
    if (need.width() > widget->width() || need.height() > widget->height())
      clipped.push_back(Describe(widget, text, need));
  }
  return clipped;
}

// The visible controls under page that reach beyond its edges (the content of a scroll area inside
// the page scrolls there and counts as reachable).
inline std::vector<std::string> OutsideThePage(QWidget* page) {
  std::vector<std::string> outside;
  for (QWidget* widget : page->findChildren<QWidget*>()) {
    if (!widget->isVisibleTo(page)) continue;
    bool scrolled = false;
    for (QWidget* up = widget->parentWidget(); up && up != page; up = up->parentWidget())
      scrolled = scrolled || qobject_cast<QAbstractScrollArea*>(up) != nullptr;
    const QRect place(widget->mapTo(page, QPoint(0, 0)), widget->size());
    if (!scrolled && !page->rect().contains(place)) {
      outside.push_back(QStringLiteral("%1 at %2,%3 %4x%5 on a page of %6x%7")
                            .arg(widget->objectName())
                            .arg(place.x())
                            .arg(place.y())
                            .arg(place.width())
                            .arg(place.height())
                            .arg(page->width())
                            .arg(page->height())
                            .toStdString());
    }
  }
  return outside;
}

}  // namespace clipping
