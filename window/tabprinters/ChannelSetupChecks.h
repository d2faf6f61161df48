#pragma once
// The checks the print channel tab runs before a channel goes into service: the input folder's
// validation, browsing for the input and archive folders, the three printer tests with their
// indicators and page metrics, and the test printouts through the kernel.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "tabprinters/ChannelTabHooks.h"

class C_Kernel;
class QLineEdit;
class Tabprinters;

// What the checks need of the rest of the window.
struct ChannelCheckLinks {
  // Chooses a folder starting at the given one; empty when the user cancelled.
  std::function<QString(const QString& start)> ChooseFolder;
};

class ChannelSetupChecks : public QObject {
  Q_OBJECT

 public:
  // Works on the program-wide kernel and the window's channel tab, both outliving this object.
  ChannelSetupChecks(C_Kernel& kernel, Tabprinters& tab, ChannelCheckLinks links);

  // Fills the tab's hooks for the checks and watches its indicator circles for clicks.
  void Connect();

  void EDsourceFolderChange();
  void BNdefineDirClick();
  void BNdefineFileArchiveClick();
  void CheckChannelPrinter();
  void BNtestBMPClick(TestPrintout which);

 signals:
  // A test printout is about to scan its channel: the log on the main tab is where it tells.
  void TestPrintoutStarts();
  // The scanning state changed as a test printout's pass began or ended.
  void ScanningStateChanged();
  // The printer check found the printer's page: the page layout tab's size fields that hold no
  // size take it, and the working values take the fields (before the dots are computed).
  void PrinterPageFound(int widthMm, int heightMm);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The chooser's start: the field's folder when it exists, else the root.
  QString BrowseStart(const QString& field) const;
  // Takes the printer's page size into the empty millimetre fields and its resolution into the
  // working values.
  void TakePageMetrics(int widthMm, int heightMm, int dpiX, int dpiY);

  C_Kernel& kernel_;
  Tabprinters& tab_;
  ChannelCheckLinks links_;
  // Runs while a typed printer name is still changing; a child of this object.
  QTimer* typedName_ = nullptr;
  // The name in the printer box has been checked since it last changed.
  bool nameChecked_ = false;
};
