#pragma once
// What a person does with the window, as real input events: mouse clicks on grid cells, tabs and
// buttons, keys held down, and answers to the window's questions.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "WhenModal.h"

namespace input {

inline QPoint CellCentre(QTableWidget* grid, int row, int column) {
  return grid->visualRect(grid->model()->index(row, column)).center();
}

// The channel grid's row whose Id cell (column 0) shows the channel (0-based); -1 when none does.
inline int ChannelRow(QTableWidget* grid, int channel) {
  for (int row = 0; row < grid->rowCount(); ++row) {
    if (grid->item(row, 0)->text() == QString::number(channel + 1)) return row;
  }
  return -1;
}

inline void ClickCell(QTableWidget* grid, int row, int column) {
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                    CellCentre(grid, row, column));
}

// A double click as the window system delivers it: press, release, double click, release.
inline void DoubleClickCell(QTableWidget* grid, int row, int column) {
  const QPoint at = CellCentre(grid, row, column);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

inline void ClickTab(QTabWidget* tabs, QWidget* page) {
  QTabBar* bar = tabs->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier,
                    bar->tabRect(tabs->indexOf(page)).center());
}

inline void Click(QWidget* widget) {
  QTest::mouseClick(widget, Qt::LeftButton);
}

// Holds a key down for `repeats` auto-repeats (each a release and a press marked as repeated, as
// the window system sends them), then lets it go.
inline void HoldKey(QWidget* widget, Qt::Key key, int repeats) {
  QTest::simulateEvent(widget, true, key, Qt::NoModifier, QString(), false);
  for (int i = 0; i < repeats; ++i) {
    QTest::simulateEvent(widget, false, key, Qt::NoModifier, QString(), true);
    QTest::simulateEvent(widget, true, key, Qt::NoModifier, QString(), true);
  }
  QTest::simulateEvent(widget, false, key, Qt::NoModifier, QString(), false);
}

// Replaces the text of a line edit or spin box as typing does: select all, then type.
inline void Retype(QWidget* field, const QString& text) {
  field->setFocus();
  QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(field, text);
}

// Answers the next question box with a click on one of its buttons; the flag turns true once
// it has been answered, the text is the question's.
struct Answered {
  bool done = false;
  QString question;
  // Answered by the button's mnemonic (AnswerByKey).
  bool byMnemonic = false;
};
inline std::shared_ptr<Answered> Answer(QMessageBox::StandardButton button) {
  auto answered = std::make_shared<Answered>();
  WhenModal<QMessageBox>([button, answered](QMessageBox* box) {
    answered->question = box->text();
    if (QAbstractButton* chosen = box->button(button)) QTest::mouseClick(chosen, Qt::LeftButton);
    answered->done = true;
  });
  return answered;
}

// Answers the next question box as a keyboard user does: Alt and the underlined letter of the
// button's caption. A button without a mnemonic, or one the keys do not press, is clicked instead,
// and byMnemonic stays false.
inline std::shared_ptr<Answered> AnswerByKey(QMessageBox::StandardButton button) {
  auto answered = std::make_shared<Answered>();
  WhenModal<QMessageBox>([button, answered](QMessageBox* box) {
    answered->question = box->text();
    QAbstractButton* chosen = box->button(button);
    if (!chosen) return;
    const QString caption = chosen->text();
    const qsizetype at = caption.indexOf(u'&');
    bool pressed = false;
    const QMetaObject::Connection seen =
        QObject::connect(chosen, &QAbstractButton::clicked, [&pressed] { pressed = true; });
    if (at >= 0 && at + 1 < caption.size()) {
      // The keys go to the active window, as on a desktop, where the box takes the focus.
      QApplication::setActiveWindow(box);
      const auto letter = static_cast<Qt::Key>(caption.at(at + 1).toUpper().unicode());
      QTest::keyClick(box, letter, Qt::AltModifier);
      // A mnemonic clicks the button after showing it pressed for a moment.
      (void)QTest::qWaitFor([&pressed] { return pressed; }, 2000);
    }
    QObject::disconnect(seen);
    answered->byMnemonic = pressed;
    if (!pressed) QTest::mouseClick(chosen, Qt::LeftButton);
    answered->done = true;
  });
  return answered;
}

}  // namespace input
