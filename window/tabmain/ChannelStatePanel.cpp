/*
 * Builds a read-only grid with one row per channel, plus a line and a button for the "Failed"
 * folder, and fills them from the kernel whenever Refresh is called. The constructor calls Refresh
 * once, so the panel holds data from its creation on. Each Refresh asks the kernel for the whole
 * list of states, sizes the grid to it and rewrites every cell. It also keeps the failed folder's
 * path, which OpenFailedFolder later hands to the desktop.
 */
#include "tabmain/ChannelStatePanel.h"

#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "frame/ChildWidget.h"
#include "kernel/ChannelState.h"
#include "kernel/Kernel.h"

namespace {

// Each field is zero-padded in base 10 to a fixed width, so year 7 becomes "0007" and month 3
// becomes "03"; the text always reads year-month-day hours:minutes:seconds.
QString Stamp(const platform::LocalDateTime& at) {
  return QStringLiteral("%1-%2-%3 %4:%5:%6")
      .arg(at.year, 4, 10, QLatin1Char('0'))
      .arg(at.month, 2, 10, QLatin1Char('0'))
      .arg(at.day, 2, 10, QLatin1Char('0'))
      .arg(at.hour, 2, 10, QLatin1Char('0'))
      .arg(at.minute, 2, 10, QLatin1Char('0'))
      .arg(at.second, 2, 10, QLatin1Char('0'));
}

// An event as its cell shows it: the time and the file or line; "unknown" while another process
// scans, "none" when nothing happened since this program started.
QString EventText(const ChannelState& state, const std::optional<ChannelEvent>& event) {
  // This test comes before the event test, so a channel whose events are not known shows "unknown"
  // even when it holds an event.
  if (!state.eventsKnown) return QStringLiteral("unknown (another process scans)");
  if (!event) return QStringLiteral("none");
  return Stamp(event->at) + QStringLiteral("  ") + QString::fromStdU16String(event->text);
}

void SetCell(QTableWidget& grid, int row, int column, const QString& text) {
  auto item = std::make_unique<QTableWidgetItem>(text);
  // With only ItemIsEnabled, a cell can be neither selected nor edited. The tooltip repeats the
  // text so a clipped cell in a stretched column can still be read in full.
  item->setFlags(Qt::ItemIsEnabled);
  item->setToolTip(text);
  grid.setItem(row, column, item.release());  // the grid owns its items
}

}  // namespace

ChannelStatePanel::ChannelStatePanel(C_Kernel& kernel, QWidget* parent)
    : QWidget(parent), kernel_(kernel) {
  setObjectName(QStringLiteral("ChannelStatesPanel"));
  states_ = MakeChild<QTableWidget>(this, "ChannelStates");
  states_->setColumnCount(kColumnCount);
  states_->setHorizontalHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Files waiting"),
                                      QStringLiteral("Last printed"), QStringLiteral("Last error"),
                                      QStringLiteral("Held until printed")});
  states_->verticalHeader()->hide();
  states_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  states_->setSelectionMode(QAbstractItemView::NoSelection);
  states_->setFocusPolicy(Qt::NoFocus);
  QHeaderView* header = states_->horizontalHeader();
  // The number columns take the width of their content, and the two event columns share whatever
  // width is left.
  for (int column : {kId, kWaiting, kHeld})
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  header->setSectionResizeMode(kLastPrinted, QHeaderView::Stretch);
  header->setSectionResizeMode(kLastError, QHeaderView::Stretch);

  failed_ = MakeChild<QLabel>(this, "LBfailedFiles");
  openFailed_ =
      MakeChild<QPushButton>(this, "BNopenFailed", QStringLiteral("Open \"&Failed\" folder"));
  connect(openFailed_, &QPushButton::clicked, this, &ChannelStatePanel::OpenFailedFolder);

  auto* column = LayoutOf<QVBoxLayout>(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(states_, 1);
  auto row = std::make_unique<QHBoxLayout>();
  row->addWidget(failed_, 1);
  row->addWidget(openFailed_);
  column->addLayout(row.release());
  Refresh();
}

void ChannelStatePanel::Refresh() {
  const std::vector<ChannelState> states = kernel_.ChannelStates();
  // Setting the row count first drops surplus rows when the list shrinks and adds empty ones when
  // it grows. Every cell is then replaced, so nothing from an earlier refresh survives.
  states_->setRowCount(static_cast<int>(states.size()));
  for (int row = 0; row < states_->rowCount(); ++row) {
    const ChannelState& state = states[static_cast<std::size_t>(row)];
    // The channel number is the row's position counted from one: the first state shows "1".
    SetCell(*states_, row, kId, QString::number(row + 1));
    // An empty count means the folder could not be read; a count of zero still shows "0".
    SetCell(*states_, row, kWaiting,
            state.waitingFiles ? QString::number(*state.waitingFiles)
                               : QStringLiteral("folder cannot be read"));
    SetCell(*states_, row, kLastPrinted, EventText(state, state.lastPrinted));
    SetCell(*states_, row, kLastError, EventText(state, state.lastError));
    SetCell(*states_, row, kHeld, QString::number(state.heldCopies));
  }
  // The folder and its count are the application directory's, the same for every channel (and
  // told without one).
  const ChannelState shared = states.empty() ? kernel_.StateOfChannel(-1) : states.front();
  failedFolder_ = shared.failedFolder;
  failed_->setText(
      QStringLiteral("Files that failed to print, kept in \"Failed\": %1").arg(shared.failedFiles));
  // The button is usable only when at least one failed file is counted.
  openFailed_->setEnabled(shared.failedFiles > 0);
}

void ChannelStatePanel::OpenFailedFolder() {
  // The path comes from the last Refresh. The warning shows it with the platform's own separators.
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(failedFolder_));
  if (!QDesktopServices::openUrl(url)) {
    QMessageBox::warning(this, QStringLiteral("Spoolwatch"),
                         QStringLiteral("The folder %1 could not be opened.")
                             .arg(QDir::toNativeSeparators(url.toLocalFile())));
  }
}
