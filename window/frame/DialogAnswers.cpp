/*
 * Gives a message box's standard buttons captions that carry a mnemonic. Buttons the box lacks are
 * skipped, because box.button returns null for them.
 */
#include "frame/DialogAnswers.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <utility>

void GiveAnswersMnemonics(QMessageBox& box) {
  // Qt's own captions of Save, Discard, Cancel and OK have none.
  static const std::pair<QMessageBox::StandardButton, const char*> kCaptions[] = {
      {QMessageBox::Ok, "&OK"},           {QMessageBox::Yes, "&Yes"},
      {QMessageBox::No, "&No"},           {QMessageBox::Save, "&Save"},
      {QMessageBox::Discard, "&Discard"}, {QMessageBox::Cancel, "&Cancel"},
  };
  for (const auto& [which, caption] : kCaptions)
    if (QAbstractButton* button = box.button(which)) button->setText(QString::fromLatin1(caption));
}
