#pragma once
// The print channel tab: the channel grid, the edit area of one channel (input folder, printer,
// after-print action), the save, append, create and delete operations, and the change watch that
// offers saving only for a changed channel and tests only for a saved one.
//
// The tab works on a working copy of one channel (EditChannel). The controls are copied into it
// on every change-watch tick; it reaches the kernel's table only through "Save changes",
// "Append as a new channel ", "Create new channel", a click in a row's Active box or a deletion,
// each of which writes both configuration files through the SaveSettings hook.
//
// Controls are members named as the window names them; each widget's objectName is that name.
#include <QTableWidget>
#include <QWidget>
#include <cstdint>

#include "kernel/PrintChannel.h"
#include "tabprinters/ChannelTabHooks.h"
#include "tabprinters/DriverSettingsCapture.h"

class C_Kernel;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TKHelp;

// The page layout working values shared with the page layout tab; dots are dpi x mm x 10 / 254.
struct PageLayoutValues {
  int32_t WidthMm = 0;
  int32_t HeightMm = 0;
  int32_t DpiX = 0;
  int32_t DpiY = 0;
  int32_t WidthDots = 0;
  int32_t HeightDots = 0;
  // Recomputes the dots from millimetres and resolutions (integer arithmetic, truncating).
  void ComputeDots();
};

// dpi x mm x 10 / 254 in integer arithmetic, truncating toward zero, kept within 32 bits.
int32_t LayoutDots(int32_t dpi, int32_t mm);

class Tabprinters : public QWidget {
  Q_OBJECT

 public:
  // The grid's columns.
  enum Column : int { kId = 0, kFolder, kPrinter, kDriver, kActive, kAction, kColumnCount };

  // Works on the program-wide kernel, which outlives the tab.
  Tabprinters(C_Kernel& kernel, ChannelTabHooks hooks, QWidget* parent = nullptr);
  ~Tabprinters() override;
  Tabprinters(const Tabprinters&) = delete;
  Tabprinters& operator=(const Tabprinters&) = delete;

  ChannelTabHooks& Hooks() { return hooks_; }

  // --- Operations ---
  // Loads the open channel into the controls and arranges the tab.
  void ShowSelectedChannel(bool refillGrid);
  // Copies the controls into EditChannel.
  void ControlsToChannel();
  // Rebuilds the grid from the kernel's table, sorted by SortColumn.
  void FillChannelGrid();
  void DeleteChannel(int32_t index);
  void CreateFirstChannel();
  // Shows the error panel over the help panel and adds the code's line to it.
  void ReportSetupError(int32_t code);

  // --- Event handlers ---
  void BNcreateNewChannelClick();
  void BNoverwriteChannelClick();
  void BNappendChannelClick();
  void PCMatrix2SelectCell(int row, int column);
  void PCMatrix2KeyUp(int key);
  void PCMatrix2SortColumn(int column);
  void Column_ActiveChange(int row);
  // The tab's part of the window's 1000 ms change watch; the window calls it while this tab or
  // the page layout tab is active.
  void TimerCheckChangesTimer();
  // Captures special driver settings for the open channel through the print dialog.
  void BNdriverSetupClick();
  void BNsetToNewDefaultClick();
  void BNrestoreClick();
  void BNcloseClick();

  // The folder a channel gets when nothing better is at hand: SpoolwatchFiles in the home folder.
  static QString FallbackChannelFolder();

  // --- Tab state ---
  PrintChannel EditChannel = PrintChannel::Zero();
  PrintChannel EditSnapshot = PrintChannel::Zero();
  int32_t SelectedChannel = -1;
  bool ChannelAreaOpen = false;
  int SortColumn = 0;
  bool ActiveToggleRequest = false;
  bool SaveBlink = false;
  PageLayoutValues Layout;
  // The print dialog of the driver settings capture.
  PrintDialogFn PrintDialog = ShowPrintDialog;

  // --- Controls ---
  QTableWidget* PCMatrix2 = nullptr;
  QFrame* PNsave = nullptr;
  QPushButton* BNcreateNewChannel = nullptr;
  QLabel* LBsavesignal = nullptr;
  QFrame* SHsaveSignal1 = nullptr;
  QPushButton* BNoverwriteChannel = nullptr;
  QPushButton* BNappendChannel = nullptr;
  QPushButton* BNtestBMP = nullptr;
  QPushButton* BNtestPDF = nullptr;
  QPushButton* BNtestPRN = nullptr;
  QLabel* Panel2 = nullptr;
  QWidget* ChannelArea = nullptr;  // the three steps of the edit area
  QLineEdit* EDsourceFolder = nullptr;
  QPushButton* BNdefineDir = nullptr;
  QLabel* LBfolderMessage = nullptr;
  QSpinBox* SEfreq = nullptr;
  QSpinBox* SEstartHH = nullptr;
  QSpinBox* SEstopHH = nullptr;
  QCheckBox* CBprintPathActive = nullptr;
  QComboBox* CBprinters = nullptr;
  QSpinBox* SEcopies = nullptr;
  QPushButton* BNdriverSetup = nullptr;
  QFrame* Shape10 = nullptr;
  QPushButton* BNsetToNewDefault = nullptr;
  QPushButton* BNrestore = nullptr;
  QLabel* LBconnect = nullptr;
  QFrame* SHchkWinApi = nullptr;
  QFrame* SHchkWinApiS = nullptr;
  QFrame* SHchkVCL = nullptr;
  QRadioButton* RBdelete = nullptr;
  QRadioButton* RBmove = nullptr;
  QLineEdit* EDmoveDir = nullptr;
  QPushButton* BNdefineFileArchive = nullptr;
  TKHelp* HelpPrinters = nullptr;
  QFrame* PNElog = nullptr;
  QPushButton* BNclose = nullptr;
  QPlainTextEdit* Memo = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // TabprintersControls.cpp
  void BuildControls();
  void BuildGrid();
  void BuildSaveBar();
  void BuildChannelArea();
  void BuildErrorPanel();
  void ConnectControls();
  // Grid, save bar, edit area or Panel2, help panel: where ShowSelectedChannel puts them.
  void ArrangeTab();
  // TabprintersBinding.cpp
  void LoadControls();
  // TabprintersGrid.cpp
  void ColourGrid();
  int32_t ChannelOfRow(int row) const;
  void SortGrid();
  // TabprintersEdit.cpp
  // Creates the input folder shown when it does not exist yet.
  void CreateInputFolder();
  // Warns in the log when the saved channel archives into a folder its printed files cannot be
  // moved to (every file would then be refused before printing).
  void WarnAboutArchiveFolder();
  // Puts a folder into EDsourceFolder (the validation runs when the text changes).
  void SetInputFolder(const QString& folder);
  // The controls of a new channel: hours, interval, copies, delete after print, active.
  void ResetNewChannelControls();
  void ShowSaveState(bool changed);

  C_Kernel& kernel_;
  ChannelTabHooks hooks_;
  // True while the grid is rebuilt or recoloured: its signals are the program's, not the user's.
  bool fillingGrid_ = false;
  // The column the grid is sorted by and in which order.
  int sortedColumn_ = 0;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
