// The print channel tab's controls, their initial state and where they sit.
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "frame/ChildWidget.h"
#include "frame/ClampingSpinBox.h"
#include "frame/WindowHints.h"
#include "help/TKHelp.h"
#include "kernel/Kernel.h"
#include "tabprinters/PrinterBox.h"
#include "tabprinters/Tabprinters.h"

namespace {

// The tab's fixed geometry in pixels: the left and top margin, and the width shared by the grid,
// the save bar and the row that holds the edit area and the help panel. Also the save bar's least
// height and the size given to both the help panel and the error panel, which ArrangeTab puts in
// the same place.
constexpr int kMargin = 6;
constexpr int kGridWidth = 957;
constexpr int kSaveBarHeight = 44;
constexpr int kHelpWidth = 486;
constexpr int kHelpHeight = 444;
// The grid's height while a channel is open.
constexpr int kOpenGridHeight = 140;

// A small round indicator ("shape") of one colour.
QFrame* Circle(QWidget* parent, const char* name, const char* colour, int diameter) {
  auto* shape = MakeChild<QFrame>(parent, name);
  // A fixed size keeps layouts from stretching the indicator out of its square.
  shape->setFixedSize(diameter, diameter);
  PaintCircle(shape, colour);
  return shape;
}

QSpinBox* SpinBox(QWidget* parent, const char* name, int low, int high, int value) {
  // The range is set before the value, so the value is checked against the intended bounds and not
  // against the ones the box started with.
  auto* box = MakeChild<ClampingSpinBox>(parent, name);
  box->setRange(low, high);
  box->setValue(value);
  // A typed value outside the range is pulled into it when the box is left.
  box->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  return box;
}

QLabel* StepHeading(QWidget* parent, const char* text) {
  // An empty object name: the headings are found by no name.
  auto* label = MakeChild<QLabel>(parent, "", QString::fromLatin1(text));
  label->setStyleSheet(QStringLiteral("QLabel { background: #404040; color: #FFFFFF; }"));
  // Long step texts break across lines inside the four columns they span.
  label->setWordWrap(true);
  return label;
}

}  // namespace

void Tabprinters::BuildControls() {
  setObjectName(QStringLiteral("Tabprinters"));
  // The grid, the save bar and the channel area come first. ConnectControls runs last because it
  // connects the signals of controls that must already exist.
  BuildGrid();
  BuildSaveBar();
  BuildChannelArea();
  HelpPrinters = MakeChild<TKHelp>(this, "HelpPrinters");
  SetUpWindowHelpPanel(*HelpPrinters, QStringLiteral("HelpPrinters"), "#4",
                       QStringLiteral("For help just move mouse over relevant fields...."));
  HelpPrinters->resize(kHelpWidth, kHelpHeight);
  // The hint that stands in place of the edit area while no channel is open; ShowSelectedChannel
  // shows or hides it.
  Panel2 = MakeChild<QLabel>(
      this, "Panel2",
      QStringLiteral("Click on a print channel above to open the relevant settings area! "));
  Panel2->setAlignment(Qt::AlignCenter);
  Panel2->setAutoFillBackground(true);
  Panel2->setFrameShape(QFrame::StyledPanel);
  Panel2->hide();
  BuildErrorPanel();
  ConnectControls();
}

void Tabprinters::BuildGrid() {
  // Built with no rows and one column per Column value; FillChannelGrid adds the rows.
  PCMatrix2 = MakeChild<QTableWidget>(this, "PCMatrix2", 0, int{kColumnCount});
  PCMatrix2->setHorizontalHeaderLabels({QStringLiteral("Id"), QStringLiteral("File input folder"),
                                        QStringLiteral("Printer"), QStringLiteral("Driver"),
                                        QStringLiteral("Active"), QStringLiteral("Action")});
  PCMatrix2->setSelectionBehavior(QAbstractItemView::SelectRows);
  PCMatrix2->setSelectionMode(QAbstractItemView::SingleSelection);
  // Cells can't be edited in place; the Active boxes are followed through itemChanged in
  // ConnectControls.
  PCMatrix2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the grid for the next control, as everywhere else in the window; the arrow keys
  // move within it.
  PCMatrix2->setTabKeyNavigation(false);
  PCMatrix2->setShowGrid(true);
  PCMatrix2->setWordWrap(false);
  PCMatrix2->verticalHeader()->hide();
  // The table's own sorting stays off, because it would move rows while they are being filled. A
  // header click goes to PCMatrix2SortColumn instead.
  PCMatrix2->setSortingEnabled(false);
  QHeaderView* header = PCMatrix2->horizontalHeader();
  header->setSectionsMovable(false);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  // The initial indicator matches SortColumn 0 and the ascending sortOrder_.
  header->setSortIndicator(kId, Qt::AscendingOrder);
  // The designed widths, widened where a caption (with the sort indicator) needs more in the
  // present font; the folder column takes up what is left.
  const int widths[kColumnCount] = {24, 387, 320, 107, 37, 82};
  // Each column is fixed at the larger of its designed width and what its caption needs. For
  // example, if "Id" with its indicator needs 40 pixels, the Id column gets 40 instead of 24.
  for (int column = 0; column < kColumnCount; ++column) {
    header->setSectionResizeMode(column, QHeaderView::Fixed);
    PCMatrix2->setColumnWidth(column, std::max(widths[column], header->sectionSizeHint(column)));
  }
  // The folder column stretches, so it takes whatever width the other columns leave.
  header->setSectionResizeMode(kFolder, QHeaderView::Stretch);
  QPalette palette = PCMatrix2->palette();
  palette.setColor(QPalette::Highlight, QColor(0x3E, 0x9E, 0xFF));
  PCMatrix2->setPalette(palette);
  // Tracking sends mouse moves with no button held to the filter, which uses them to switch the
  // cursor over the Action column.
  PCMatrix2->viewport()->setMouseTracking(true);
  // Keys go to the table, but mouse events go to its viewport, so the filter is installed on both.
  PCMatrix2->installEventFilter(this);
  PCMatrix2->viewport()->installEventFilter(this);
  // A first geometry only; ArrangeTab sets the real one.
  PCMatrix2->setGeometry(kMargin, kMargin, kGridWidth, 140);
}

void Tabprinters::BuildSaveBar() {
  PNsave = MakeChild<QFrame>(this, "PNsave");
  PNsave->setFrameShape(QFrame::StyledPanel);
  auto* row = LayoutOf<QHBoxLayout>(PNsave);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(4);
  BNcreateNewChannel =
      MakeChild<QPushButton>(PNsave, "BNcreateNewChannel", QStringLiteral("Create new channel"));
  BNcreateNewChannel->setToolTip(QStringLiteral("Create new print channel"));
  SetHint(BNcreateNewChannel, "Create new print channel");
  LBsavesignal =
      MakeChild<QLabel>(PNsave, "LBsavesignal",
                        QStringLiteral("Print channel settings have been changed or\n"
                                       "created. Do not forget to save the new settings"));
  // The reminder keeps the room its two lines need, also while it is hidden in its blinking.
  LBsavesignal->setMinimumSize(LBsavesignal->sizeHint());
  // Hidden until ShowSaveState reports a change.
  LBsavesignal->hide();
  SHsaveSignal1 = Circle(PNsave, "SHsaveSignal1", "#FFFF00", 16);
  SHsaveSignal1->hide();
  BNoverwriteChannel =
      MakeChild<QPushButton>(PNsave, "BNoverwriteChannel", QStringLiteral("Save changes"));
  BNappendChannel =
      MakeChild<QPushButton>(PNsave, "BNappendChannel", QStringLiteral("Append as a new channel "));
  SetHint(BNoverwriteChannel, "#11");
  SetHint(BNappendChannel, "#11");
  BNtestBMP = MakeChild<QPushButton>(PNsave, "BNtestBMP", QStringLiteral("Test JPG\nprintout"));
  BNtestPDF = MakeChild<QPushButton>(PNsave, "BNtestPDF", QStringLiteral("Test PDF\nprintout"));
  BNtestPRN = MakeChild<QPushButton>(PNsave, "BNtestPRN", QStringLiteral("Test PRN\nprintout"));
  // With no channel open there is nothing to save, append or test, so these buttons start
  // disabled.
  for (QPushButton* button :
       {BNoverwriteChannel, BNappendChannel, BNtestBMP, BNtestPDF, BNtestPRN}) {
    button->setEnabled(false);
  }
  for (QPushButton* test : {BNtestBMP, BNtestPDF, BNtestPRN}) SetHint(test, "#15");
  row->addWidget(BNcreateNewChannel);
  row->addWidget(LBsavesignal);
  row->addWidget(SHsaveSignal1);
  // The stretch pushes the save and test buttons to the bar's right end.
  row->addStretch(1);
  for (QPushButton* button :
       {BNoverwriteChannel, BNappendChannel, BNtestBMP, BNtestPDF, BNtestPRN}) {
    row->addWidget(button);
  }
}

void Tabprinters::BuildChannelArea() {
  ChannelArea = MakeChild<QWidget>(this, "ChannelArea");
  auto* grid = LayoutOf<QGridLayout>(ChannelArea);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setVerticalSpacing(4);
  // The layout has four columns. r is the current row, and the last widget placed on a row
  // advances it.
  int r = 0;

  grid->addWidget(StepHeading(ChannelArea,
                              " STEP 1    Define a folder which is periodically "
                              "scanned for new print-files"),
                  r++, 0, 1, 4);
  EDsourceFolder = MakeChild<QLineEdit>(ChannelArea, "EDsourceFolder");
  // The user can't type a folder here; the program sets the text, and each change still emits
  // InputFolderChanged.
  EDsourceFolder->setReadOnly(true);
  // The 255-character limit matches the cut ControlsToChannel makes before storing the folder.
  EDsourceFolder->setMaxLength(255);
  BNdefineDir = MakeChild<QPushButton>(ChannelArea, "BNdefineDir", QStringLiteral("..."));
  grid->addWidget(EDsourceFolder, r, 0, 1, 3);
  grid->addWidget(BNdefineDir, r++, 3);
  LBfolderMessage =
      MakeChild<QLabel>(ChannelArea, "LBfolderMessage", QStringLiteral("Folder access verified"));
  LBfolderMessage->setStyleSheet(QStringLiteral("QLabel { background: #FFFF80; }"));
  LBfolderMessage->setWordWrap(true);
  grid->addWidget(LBfolderMessage, r++, 0, 1, 4);
  SEfreq = SpinBox(ChannelArea, "SEfreq", 1, 9999, 10);
  grid->addWidget(
      MakeChild<QLabel>(ChannelArea, "", QStringLiteral("Check folder for new files every ")), r,
      0);
  grid->addWidget(SEfreq, r, 1);
  grid->addWidget(MakeChild<QLabel>(ChannelArea, "", QStringLiteral("seconds")), r++, 2);
  SEstartHH = SpinBox(ChannelArea, "SEstartHH", 0, 23, 0);
  SEstopHH = SpinBox(ChannelArea, "SEstopHH", 0, 23, 0);
  // The unique_ptr holds the layout until addLayout takes ownership through release.
  auto hours = std::make_unique<QHBoxLayout>();
  hours->addWidget(SEstartHH);
  hours->addWidget(MakeChild<QLabel>(ChannelArea, "", QStringLiteral("to")));
  hours->addWidget(SEstopHH);
  grid->addWidget(MakeChild<QLabel>(ChannelArea, "", QStringLiteral("Active time period [hh]")), r,
                  0);
  grid->addLayout(hours.release(), r, 1, 1, 2);
  CBprintPathActive =
      MakeChild<QCheckBox>(ChannelArea, "CBprintPathActive", QStringLiteral("Active"));
  // The box is checked, disabled and hidden. Active is switched from the grid, and this box only
  // carries the value between LoadControls and ControlsToChannel.
  CBprintPathActive->setChecked(true);
  CBprintPathActive->setEnabled(false);
  CBprintPathActive->hide();
  grid->addWidget(CBprintPathActive, r++, 3);

  grid->addWidget(StepHeading(ChannelArea,
                              " STEP 2   Choose a printer for output and check "
                              "driver settings"),
                  r++, 0, 1, 4);
  // The connection needs the PrinterBox type for its ListOpening signal; after that, the box is
  // used through the QComboBox pointer.
  auto* printers = MakeChild<PrinterBox>(ChannelArea, "CBprinters");
  // Queues come and go in CUPS while the window is open.
  connect(printers, &PrinterBox::ListOpening, this, &Tabprinters::RefreshPrinterList);
  CBprinters = printers;
  // Editable, so a name can be typed that isn't in the installed list; a typed entry that is added
  // goes in alphabetical order.
  CBprinters->setEditable(true);
  CBprinters->setInsertPolicy(QComboBox::InsertAlphabetically);
  CBprinters->setMaxVisibleItems(10);
  // The copies are bounded by the channel record's own maximum.
  SEcopies = SpinBox(ChannelArea, "SEcopies", 1, PrintChannel::kMaxCopies, 1);
  grid->addWidget(CBprinters, r, 0, 1, 2);
  grid->addWidget(MakeChild<QLabel>(ChannelArea, "", QStringLiteral("Copies")), r, 2);
  grid->addWidget(SEcopies, r++, 3);
  BNdriverSetup = MakeChild<QPushButton>(ChannelArea, "BNdriverSetup",
                                         QStringLiteral("Special driver settings ..."));
  SetHint(BNdriverSetup, "#13");
  Shape10 = Circle(ChannelArea, "Shape10", "#0000FF", 10);
  // Hidden until ShowSelectedChannel finds special driver settings in the open channel.
  Shape10->hide();
  BNsetToNewDefault = MakeChild<QPushButton>(
      ChannelArea, "BNsetToNewDefault",
      QStringLiteral("Test printer driver\nchange to the new\nsettings now"));
  BNrestore = MakeChild<QPushButton>(ChannelArea, "BNrestore",
                                     QStringLiteral("Restore\noriginal\nsettings"));
  // Starts disabled; nothing here enables it.
  BNrestore->setEnabled(false);
  SetHint(BNsetToNewDefault, "#12");
  SetHint(BNrestore, "#12");
  auto driver = std::make_unique<QHBoxLayout>();
  driver->addWidget(BNdriverSetup);
  driver->addWidget(Shape10);
  driver->addWidget(BNsetToNewDefault);
  driver->addWidget(BNrestore);
  grid->addLayout(driver.release(), r++, 0, 1, 4);

  // The printer access indicators and their result line share one hinted area.
  auto* access = MakeChild<QWidget>(ChannelArea, "PrinterAccess");
  SetHint(access, "#11");
  auto* accessGrid = LayoutOf<QGridLayout>(access);
  accessGrid->setContentsMargins(0, 0, 0, 0);
  LBconnect =
      MakeChild<QLabel>(access, "LBconnect", QStringLiteral(" Your printers access privileges..."));
  accessGrid->addWidget(LBconnect, 0, 0, 1, 6);
  SHchkWinApi = Circle(access, "SHchkWinApi", "#808080", 12);
  SHchkWinApiS = Circle(access, "SHchkWinApiS", "#808080", 12);
  SHchkVCL = Circle(access, "SHchkVCL", "#808080", 12);
  accessGrid->addWidget(SHchkWinApi, 1, 0);
  accessGrid->addWidget(MakeChild<QLabel>(access, "", QStringLiteral("Printer access")), 1, 1);
  accessGrid->addWidget(SHchkWinApiS, 1, 2);
  accessGrid->addWidget(MakeChild<QLabel>(access, "", QStringLiteral("Printer settings access")), 1,
                        3);
  accessGrid->addWidget(SHchkVCL, 1, 4);
  accessGrid->addWidget(MakeChild<QLabel>(access, "", QStringLiteral("Print path access")), 1, 5);
  // The access area spans all four columns of the channel area.
  grid->addWidget(access, r++, 0, 1, 4);

  grid->addWidget(StepHeading(ChannelArea,
                              " STEP 3   Decide what to do with the input file "
                              "after the job"),
                  r++, 0, 1, 4);
  RBdelete = MakeChild<QRadioButton>(ChannelArea, "RBdelete", QStringLiteral("...delete the file"));
  RBmove = MakeChild<QRadioButton>(
      ChannelArea, "RBmove", QStringLiteral("...move the file into the following archive folder"));
  // A new form starts with delete after printing; the two buttons share a parent, so checking one
  // clears the other.
  RBdelete->setChecked(true);
  grid->addWidget(RBdelete, r++, 0, 1, 4);
  grid->addWidget(RBmove, r++, 0, 1, 4);
  // No archive folder until one is chosen: a shared folder would show printed files to everyone.
  EDmoveDir = MakeChild<QLineEdit>(ChannelArea, "EDmoveDir", QString());
  EDmoveDir->setMaxLength(255);
  BNdefineFileArchive =
      MakeChild<QPushButton>(ChannelArea, "BNdefineFileArchive", QStringLiteral("..."));
  grid->addWidget(EDmoveDir, r, 0, 1, 3);
  grid->addWidget(BNdefineFileArchive, r++, 3);
  auto* archiveNote = MakeChild<QLabel>(
      ChannelArea, "",
      QStringLiteral("If a file name is repeated it will be modified by adding a "
                     "timestamp-id.\nWatch the folder for overloading ! Do not use "
                     "an Spoolwatch file input folder !"));
  archiveNote->setWordWrap(true);
  grid->addWidget(archiveNote, r++, 0, 1, 4);
  // The stretch row under the last note collects the extra height, so the rows above keep their
  // spacing.
  grid->setRowStretch(r, 1);
}

void Tabprinters::BuildErrorPanel() {
  PNElog = MakeChild<QFrame>(this, "PNElog");
  PNElog->setFrameShape(QFrame::StyledPanel);
  // It fills its own background so nothing behind it shows through when it is raised over the help
  // panel.
  PNElog->setAutoFillBackground(true);
  auto* column = LayoutOf<QVBoxLayout>(PNElog);
  column->addWidget(MakeChild<QLabel>(
      PNElog, "", QStringLiteral("The following errors occurred during the setup process:...")));
  Memo = MakeChild<QPlainTextEdit>(PNElog, "Memo");
  Memo->setReadOnly(true);
  column->addWidget(Memo, 1);
  // The ampersand makes Alt+C the button's shortcut.
  BNclose = MakeChild<QPushButton>(PNElog, "BNclose", QStringLiteral("&Close window"));
  column->addWidget(BNclose, 0, Qt::AlignRight);
  // The same size as the help panel, which it covers when ArrangeTab moves it there; it starts
  // hidden.
  PNElog->resize(kHelpWidth, kHelpHeight);
  PNElog->hide();
}

void Tabprinters::ConnectControls() {
  // The table emits currentCellChanged while FillChannelGrid rebuilds it, and row -1 once it is
  // cleared. Neither case counts as the user moving.
  connect(PCMatrix2, &QTableWidget::currentCellChanged, this,
          [this](int row, int column, int, int) {
            if (!fillingGrid_ && row >= 0) PCMatrix2SelectCell(row, column);
          });
  connect(PCMatrix2, &QTableWidget::cellClicked, this, [this](int row, int column) {
    if (!fillingGrid_) PCMatrix2ClickCell(row, column);
  });
  // itemChanged also fires for a new colour. The check state last acted on is kept under UserRole
  // + 1, so only a different state counts as a toggle. For example, with 0 stored, a check gives
  // state 2: that differs, so 2 is stored and Column_ActiveChange runs. A later recolour then sees
  // 2 equal to 2 and does nothing.
  connect(PCMatrix2, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (fillingGrid_ || item->column() != kActive) return;
    // Only a change of the box itself counts, not a new colour.
    const int shown = item->data(Qt::UserRole + 1).toInt();
    if (shown == static_cast<int>(item->checkState())) return;
    item->setData(Qt::UserRole + 1, static_cast<int>(item->checkState()));
    Column_ActiveChange(item->row());
  });
  // A header click sorts by that column through PCMatrix2SortColumn.
  connect(PCMatrix2->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { PCMatrix2SortColumn(column); });
  connect(BNcreateNewChannel, &QPushButton::clicked, this, [this] { BNcreateNewChannelClick(); });
  connect(BNoverwriteChannel, &QPushButton::clicked, this, [this] { BNoverwriteChannelClick(); });
  connect(BNappendChannel, &QPushButton::clicked, this, [this] { BNappendChannelClick(); });
  connect(BNsetToNewDefault, &QPushButton::clicked, this, [this] { BNsetToNewDefaultClick(); });
  connect(BNrestore, &QPushButton::clicked, this, [this] { BNrestoreClick(); });
  connect(BNclose, &QPushButton::clicked, this, [this] { BNcloseClick(); });
  // The folder's validation is wired to every text change, including changes the program makes.
  connect(EDsourceFolder, &QLineEdit::textChanged, this, &Tabprinters::InputFolderChanged);
  connect(BNdefineDir, &QPushButton::clicked, this, &Tabprinters::InputFolderBrowseClicked);
  connect(BNdefineFileArchive, &QPushButton::clicked, this,
          &Tabprinters::ArchiveFolderBrowseClicked);
  connect(BNdriverSetup, &QPushButton::clicked, this, [this] { BNdriverSetupClick(); });
  // Each test button is paired with the printout kind it asks for.
  const std::pair<QPushButton*, TestPrintout> tests[] = {{BNtestBMP, TestPrintout::Jpg},
                                                         {BNtestPDF, TestPrintout::Pdf},
                                                         {BNtestPRN, TestPrintout::Prn}};
  for (const auto& [button, kind] : tests) {
    // kind = kind copies the structured binding into the lambda, which can't capture a binding
    // directly before C++20.
    connect(button, &QPushButton::clicked, this,
            [this, kind = kind] { emit TestPrintoutClicked(kind); });
  }
}

// Worked with the constants: the width is 2 × 6 + 957 = 969. With a save bar of at most 44 pixels,
// the top is 6 + 140 + 44 + 4 = 194. If the channel area needs no more than 444, the height is 194
// + 444 + 10 = 648.
QSize Tabprinters::minimumSizeHint() const {
  const int saveBarHeight = std::max(kSaveBarHeight, PNsave->sizeHint().height());
  const int top = kMargin + kOpenGridHeight + saveBarHeight + 4;
  const int area = std::max(ChannelArea->minimumSizeHint().height(), kHelpHeight);
  return {2 * kMargin + kGridWidth, top + area + 10};
}

void Tabprinters::ArrangeTab() {
  // A long list fills the tab while no channel is open.
  const int gridHeight =
      ChannelAreaOpen || kernel_.ChannelCount() < 8 ? kOpenGridHeight : std::max(height() - 120, 0);
  PCMatrix2->setGeometry(kMargin, kMargin, kGridWidth, gridHeight);
  // As high as its buttons' texts need in the system's font.
  const int saveBarHeight = std::max(kSaveBarHeight, PNsave->sizeHint().height());
  // The save bar sits right under the grid, whatever the grid's height.
  PNsave->setGeometry(kMargin, kMargin + gridHeight, kGridWidth, saveBarHeight);
  const int top = kMargin + gridHeight + saveBarHeight + 4;
  // The space left down to a 10-pixel bottom margin; a tab too short for it gives 0, not a
  // negative height.
  const int below = std::max(height() - 10 - top, 0);
  // The edit area is 957 − 486 − 8 = 463 wide, and the help panel starts at 6 + 957 − 486 = 477,
  // so an 8-pixel gap separates them.
  ChannelArea->setGeometry(kMargin, top, kGridWidth - kHelpWidth - 8, below);
  HelpPrinters->move(kMargin + kGridWidth - kHelpWidth, top);
  // The hint spans the full width, over the help panel's place as well, and is raised above it.
  Panel2->setGeometry(kMargin, top, kGridWidth, below);
  Panel2->raise();
  // Only a shown error panel follows the help panel. It is raised last, so it stays above the
  // hint.
  if (!PNElog->isHidden()) PNElog->move(HelpPrinters->pos());
  PNElog->raise();
}

bool Tabprinters::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PCMatrix2 && event->type() == QEvent::KeyPress) {
    // A held Space would toggle an Active box on and off with every repeat.
    const auto* key = static_cast<QKeyEvent*>(event);
    // Returning true swallows the repeated press, so the table never sees it.
    if (key->isAutoRepeat() && key->key() == Qt::Key_Space) return true;
  } else if (watched == PCMatrix2 && event->type() == QEvent::KeyRelease) {
    // A held key repeats as pairs of press and release: only the key's own release counts, so a
    // held Delete deletes one channel.
    const auto* key = static_cast<QKeyEvent*>(event);
    // Auto-repeat releases are dropped here; only the key's real release reaches PCMatrix2KeyUp.
    if (!key->isAutoRepeat()) PCMatrix2KeyUp(key->key());
  } else if (watched == PCMatrix2->viewport() && event->type() == QEvent::MouseButtonPress) {
    // Every ordinary press clears the flag. Qt delivers a double click's second press as
    // MouseButtonDblClick, so the flag is set only from that press until the next ordinary one.
    doubleClickPress_ = false;
  } else if (watched == PCMatrix2->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    doubleClickPress_ = true;
  } else if (watched == PCMatrix2->viewport() && event->type() == QEvent::MouseMove) {
    // The Action column acts on a click: the hand shows it.
    const int column =
        PCMatrix2->columnAt(static_cast<QMouseEvent*>(event)->position().toPoint().x());
    PCMatrix2->viewport()->setCursor(column == kAction ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
  // Every event except the swallowed Space repeat goes on to its normal handling.
  return QWidget::eventFilter(watched, event);
}

void Tabprinters::resizeEvent(QResizeEvent* event) {
  // The base handler runs first, then ArrangeTab places everything for the new height.
  QWidget::resizeEvent(event);
  ArrangeTab();
}
