#pragma once
// The print channel tab: the channel grid, the edit area of one channel (input folder, printer,
// after-print action), the save, append, create and delete operations, and the change watch that
// offers saving only for a changed channel and tests only for a saved one.
//
// The tab works on a working copy of one channel (EditChannel). The controls are copied into it
// on every change-watch tick; it reaches the kernel's table only through "Save changes",
// "Append as a new channel ", "Create new channel", a click in a row's Active box or a deletion,
// each of which applies its one change to the channel file as it is then (the kernel's file
// edits) and writes the settings file through the SaveSettings hook.
//
// Controls are members named as the window names them; each widget's objectName is that name.
#include <QTableWidget>
#include <QWidget>
#include <cstdint>
#include <vector>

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
  void ReportSetupError(SetupError code);

  // --- Event handlers ---
  void BNcreateNewChannelClick();
  void BNoverwriteChannelClick();
  void BNappendChannelClick();
  // The current cell moved, by mouse or keyboard: opens the row's channel, never deletes it.
  void PCMatrix2SelectCell(int row, int column);
  // A mouse click (press and release on one cell): a click on an Action cell deletes that row's
  // channel.
  void PCMatrix2ClickCell(int row, int column);
  // A key released in the grid; the releases of a held key's auto-repeat do not come here.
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

  // --- Unsaved changes of the open channel ---
  // The controls differ from the open channel as it was loaded or last saved.
  bool HasUnsavedChanges();
  // Before the open channel's edits would be dropped: asks "Save changes to print channel N?"
  // and saves (Save) or reloads the saved channel (Discard); false when the user cancels. True at
  // once when nothing is unsaved.
  bool ResolveUnsavedChanges();
  // Entering the tab (also from the page layout tab): like ShowSelectedChannel, but the working
  // copy of an open channel with unsaved edits is kept, not reloaded from the table.
  void EnterTab(bool refillGrid);
  // A tab change sorts the grid by Id again the next time it is filled.
  void ResetSortColumn() { SortColumn = 0; }
  // Another page is shown: no channel area is open.
  void CloseChannelArea() { ChannelAreaOpen = false; }
  // The window's change watch: changes of the channel file made elsewhere, then the open
  // channel's edits.
  void WatchChanges();
  // Lists the printers installed now, the shown name kept; when the list changed the open
  // channel's printer is checked again (its queue may have gone or come back). The first filling
  // is ShowSelectedChannel's.
  void RefreshPrinterList();

  // Shows changes of the channel file made elsewhere (the shell, another window) while no edit is
  // pending: the grid is filled again and the open channel, found by its content, stays open; one
  // changed or deleted elsewhere is closed. A pending edit is kept; its save applies it to what
  // the file holds then. True when the tab was shown again.
  bool FollowChannelFile();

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

  // The grid at its width and the open channel's area beside the help panel, each as high as its
  // controls need in the present font: a smaller window scrolls the tab.
  QSize minimumSizeHint() const override;

 signals:
  // What the page layout tab shows of the open channel (PageLayoutConnection.cpp connects them).
  // Its controls are to be loaded from the channel (text note, sequences, border, page size,
  // switches, text note position); the page layout values are set before.
  void PageLayoutLoaded(const PrintChannel& channel);
  // The page layout values (dpi and dots labels) changed.
  void PageLayoutValuesChanged();
  // The open channel changed: the page layout tab shows it anew.
  void PageLayoutRefreshWanted();
  // Its "Save changes" button and save reminder follow the channel tab's.
  void SaveStateShown(bool saveEnabled, bool reminderShown);
  // "Print channel N" over the page layout tab.
  void ChannelNumberShown(int32_t channelNumber);
  // A new channel starts with this border (dots).
  void NewChannelBorder(int32_t borderDots);
  // "Scale page to paper size" may be chosen (or not).
  void PdfFitAllowed(bool enabled);
  // Every channel operation, after its own edit of the channel file: the settings file is to be
  // written from the general setup.
  void SettingsSaveWanted();
  // The page layout tab's caption; empty when no channel is open.
  void PageLayoutCaptionChanged(const QString& caption);
  // What the checks (ChannelSetupChecks) act on: the printer check of the chosen printer (it may
  // change the page layout values), the input folder's validation whenever its text changes or
  // it is set again, the folder choosers and the test printouts.
  void PrinterCheckWanted();
  void InputFolderChanged();
  void InputFolderBrowseClicked();
  void ArchiveFolderBrowseClicked();
  void TestPrintoutClicked(TestPrintout which);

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
  // The grid row that shows a channel; -1 when none does.
  int RowOf(int32_t channel) const;
  // The grid shows the kernel's table as it is.
  bool GridShowsTable() const;
  void SortGrid();
  // TabprintersEdit.cpp
  // Creates the input folder shown when it does not exist yet.
  void CreateInputFolder();
  // Warns in the log when the saved channel archives into a folder its printed files cannot be
  // moved to (every file would then be refused before printing).
  void WarnAboutArchiveFolder();
  // Puts a folder into EDsourceFolder and validates it (also when the text stays the same).
  void SetInputFolder(const QString& folder);
  // The controls of a new channel: hours, interval, copies, delete after print, Active.
  void ResetNewChannelControls(bool active);
  void ShowSaveState(bool changed);
  // Remembers the controls as the program left them (shownChannel_).
  void RememberShownChannel();
  // Opens a channel from the grid: loads it and checks its printer.
  void OpenChannel(int32_t channel);
  // TabprintersDelete.cpp: once the grid's own event is over, asks whether the channel is to be
  // deleted (its number, folder and printer) and deletes it, with a log line, when the user says
  // so.
  void RequestDeletion(int32_t channel);
  bool ConfirmDeletion(int32_t channel);
  // Where a channel as it was shown is in the table now; -1 when it is gone or changed.
  int32_t IndexOfShown(const PrintChannel& shown) const;
  // Inverts and saves a channel's Active flag, opening the channel.
  void ToggleActive(int32_t channel);
  // Writes the working copy over the open channel in the channel file as it is now, and the
  // settings file (without refreshing the tab); false when it was not saved.
  bool StoreOpenChannel();
  // Makes the row of the open channel the grid's current row again (after a cancelled switch).
  void ReturnToOpenRow();
  // Shows a row's Active box as its channel holds it (after a cancelled toggle).
  void ShowActiveBox(int row, bool active);

  C_Kernel& kernel_;
  ChannelTabHooks hooks_;
  // True while the grid is rebuilt or recoloured: its signals are the program's, not the user's.
  bool fillingGrid_ = false;
  // The column the grid is sorted by and in which order.
  int sortedColumn_ = 0;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  // The open channel as the controls showed it once the program had loaded and checked it: what
  // the printer check fills in by itself is no edit of the user's to ask about.
  PrintChannel shownChannel_ = PrintChannel::Zero();
  // The open channel as it was read from the table: it identifies the channel in the file.
  PrintChannel openedChannel_ = PrintChannel::Zero();
  // The channels as the grid was last filled with them.
  std::vector<PrintChannel> gridChannels_;
  // The grid's last mouse press was the second press of a double click: its release deletes
  // nothing, so a double click on an Action cell never takes the next row's channel with it.
  bool doubleClickPress_ = false;
};
