/*
 * A folder chooser built on Qt's own file dialog. Choose runs it modally and returns the first
 * selected folder with its path cleaned, or an empty string when the user cancels. The accept
 * override runs between the user's OK and the dialog closing: a typed folder that doesn't exist is
 * created after the user confirms it, and the dialog stays open when the user declines or the
 * creation fails.
 */
#include "tabprinters/FolderChooser.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include "frame/DialogAnswers.h"

FolderChooser::FolderChooser(QWidget* parent, const QString& start) : QFileDialog(parent) {
  setObjectName(QStringLiteral("FolderChooser"));
  setWindowTitle(QStringLiteral("Choose a folder"));
  // Qt's own dialog on every desktop: the same behaviour everywhere, and it can be driven.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setOption(QFileDialog::ShowDirsOnly, true);
  setFileMode(QFileDialog::Directory);
  setDirectory(start);
}

QString FolderChooser::Choose(QWidget* parent, const QString& start) {
  FolderChooser chooser(parent, start);
  // Any answer other than Accepted, such as closing the window, counts as a cancel.
  if (chooser.exec() != QDialog::Accepted) return QString();
  const QStringList chosen = chooser.selectedFiles();
  return chosen.isEmpty() ? QString() : QDir::cleanPath(chosen.first());
}

void FolderChooser::accept() {
  const QStringList chosen = selectedFiles();
  // A selection that already exists, or an empty one, goes straight to the closing accept below.
  if (!chosen.isEmpty() && !QFileInfo(chosen.first()).exists()) {
    const QString folder = QDir::cleanPath(chosen.first());
    QMessageBox question(QMessageBox::Question, windowTitle(),
                         QStringLiteral("The folder %1 does not exist. Create it?").arg(folder),
                         QMessageBox::Yes | QMessageBox::No, this);
    GiveAnswersMnemonics(question);
    // Returning without the base accept keeps the dialog open, so another folder can be chosen.
    if (question.exec() != QMessageBox::Yes) return;
    // mkpath also creates every missing parent folder; if it fails, the warning is shown and the
    // dialog stays open.
    if (!QDir().mkpath(folder)) {
      QMessageBox failed(QMessageBox::Warning, windowTitle(),
                         QStringLiteral("The folder %1 couldn't be created.").arg(folder),
                         QMessageBox::Ok, this);
      GiveAnswersMnemonics(failed);
      failed.exec();
      return;
    }
  }
  QFileDialog::accept();
}
