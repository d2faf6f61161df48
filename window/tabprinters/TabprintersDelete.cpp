// Deleting a channel from the grid: a click on its "Delete" cell or the Delete key asks first, and
// the deletion is logged; nothing goes by a slip of the mouse or the keyboard.
#include <QMessageBox>
#include <QTimer>

#include "frame/DialogAnswers.h"
#include "kernel/Kernel.h"
#include "tabprinters/Tabprinters.h"

namespace {

QString Described(const PrintChannel& channel) {
  return QStringLiteral("folder %1, printer %2")
      .arg(QString::fromStdU16String(channel.InputFolder.Get()),
           QString::fromStdU16String(channel.PrinterName.Get()));
}

}  // namespace

void Tabprinters::RequestDeletion(int32_t channel) {
  if (channel < 0 || channel >= kernel_.ChannelCount()) return;
  // The channel as the grid shows it now: the question and the deletion are about this one, also
  // when the table follows a change made elsewhere while the question waits.
  const PrintChannel shown = kernel_.Channel(channel);
  QTimer::singleShot(0, this, [this, shown] {
    if (IndexOfShown(shown) < 0 || !ConfirmDeletion(IndexOfShown(shown))) return;
    const int32_t index = IndexOfShown(shown);
    if (index < 0) return;
    DeleteChannel(index);
    ShowSelectedChannel(true);
    emit PrinterCheckWanted();
    emit PageLayoutRefreshWanted();
    RememberShownChannel();
  });
}

bool Tabprinters::ConfirmDeletion(int32_t channel) {
  const PrintChannel& record = kernel_.Channel(channel);
  QMessageBox question(
      QMessageBox::Question, QStringLiteral("Spoolwatch"),
      QStringLiteral("Delete print channel %1 (%2)?").arg(channel + 1).arg(Described(record)),
      QMessageBox::Yes | QMessageBox::No, this);
  question.setObjectName(QStringLiteral("DeleteChannelQuestion"));
  question.setDefaultButton(QMessageBox::No);
  question.setEscapeButton(QMessageBox::No);
  GiveAnswersMnemonics(question);
  return question.exec() == QMessageBox::Yes;
}
