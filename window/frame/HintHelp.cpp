// Hint routing: the hint under the mouse pointer goes to the help panel of the active tab.
#include <QTabWidget>

#include "frame/TForm1.h"
#include "frame/WindowHints.h"
#include "help/TKHelp.h"

QString TForm1::HintAt(QWidget* widget) const {
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    QString hint = HintOf(w);
    if (!hint.isEmpty()) return hint;
  }
  return QString();
}

void TForm1::ShowHintHelp(const QString& hint) {
  QWidget* page = PageControl1->currentWidget();
  const char* panelName = nullptr;
  if (page == TabSheet1) panelName = "HelpBasicSetup";
  if (page == TabSheet2) panelName = "HelpPrinters";
  if (page == TabSheet4) panelName = "HelpBitmap";
  if (panelName == nullptr) return;
  // The channel tabs bring their own panels; each page's panel is found by its name.
  if (auto* panel = page->findChild<TKHelp*>(QString::fromLatin1(panelName))) {
    panel->SetParagraph(LongHint(hint).toStdString());
  }
}

void TForm1::RouteHintUnderMouse() {
  if (!underMouse()) return;
  // The innermost visible control under the pointer; among overlapping ones the topmost.
  QWidget* under = this;
  for (bool deeper = true; deeper;) {
    deeper = false;
    const QObjectList& children = under->children();
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
      auto* widget = qobject_cast<QWidget*>(*child);
      if (widget && widget->isVisible() && widget->underMouse()) {
        under = widget;
        deeper = true;
        break;
      }
    }
  }
  const QString hint = HintAt(under);
  if (hint == currentHint_) return;
  currentHint_ = hint;
  ShowHintHelp(hint);
}
