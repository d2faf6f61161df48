#pragma once
// The folder chooser of the channel tab: starts at a given folder, and a folder typed that does
// not exist yet is created after the user confirms it.
#include <QFileDialog>
#include <QString>

class FolderChooser : public QFileDialog {
  Q_OBJECT

 public:
  FolderChooser(QWidget* parent, const QString& start);

  // Runs the chooser; the chosen folder, or empty when the user cancelled.
  static QString Choose(QWidget* parent, const QString& start);

  void accept() override;
};
