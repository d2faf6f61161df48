// The channel grid: one row per channel, sorted by the column the user chose; the Id cell of a
// row always tells its channel, whatever the order.
#include <QBrush>
#include <QHeaderView>
#include <QTableWidgetItem>
#include <QTimer>
#include <memory>

#include "kernel/Kernel.h"
#include "tabprinters/Tabprinters.h"

namespace {

constexpr int kSortKeyRole = Qt::UserRole;
// The check state an Active cell shows as the program set it; a change of the box itself differs.
constexpr int kShownStateRole = Qt::UserRole + 1;

const QColor kPlainCell(0xC5, 0xC5, 0xC5);
const QColor kOpenCell(0x3E, 0x9E, 0xFF);
const QColor kActiveCell(0x81, 0xBA, 0x88);
const QColor kInactiveCell(0xE3, 0x9B, 0x9B);

// A grid cell that sorts by its sort key: numbers numerically, texts alphabetically.
class ChannelGridItem : public QTableWidgetItem {
 public:
  ChannelGridItem(const QString& text, const QVariant& sortKey) : QTableWidgetItem(text) {
    setData(kSortKeyRole, sortKey);
  }
  bool operator<(const QTableWidgetItem& other) const override {
    const QVariant mine = data(kSortKeyRole);
    const QVariant theirs = other.data(kSortKeyRole);
    if (mine.typeId() == QMetaType::Int && theirs.typeId() == QMetaType::Int)
      return mine.toInt() < theirs.toInt();
    return QString::compare(mine.toString(), theirs.toString(), Qt::CaseInsensitive) < 0;
  }
};

QTableWidgetItem* NewCell(QTableWidget& grid, int row, int column, const QString& text,
                          const QVariant& sortKey) {
  auto item = std::make_unique<ChannelGridItem>(text, sortKey);
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
  QTableWidgetItem* cell = item.get();
  grid.setItem(row, column, item.release());  // the grid owns its items
  return cell;
}

bool Sortable(int column) {
  return column >= 0 && column < Tabprinters::kAction;
}

}  // namespace

void Tabprinters::FillChannelGrid() {
  fillingGrid_ = true;
  PCMatrix2->setCurrentCell(-1, -1);
  PCMatrix2->setRowCount(0);
  const int count = std::max(kernel_.ChannelCount(), 0);
  PCMatrix2->setRowCount(count);
  gridChannels_.clear();
  for (int i = 0; i < count; ++i) {
    const PrintChannel& channel = kernel_.Channel(i);
    gridChannels_.push_back(channel);
    NewCell(*PCMatrix2, i, kId, QString::number(i + 1), i + 1)->setTextAlignment(Qt::AlignCenter);
    const QString folder = QString::fromStdU16String(channel.InputFolder.Get());
    NewCell(*PCMatrix2, i, kFolder, folder, folder);
    const QString printer = QString::fromStdU16String(channel.PrinterName.Get());
    NewCell(*PCMatrix2, i, kPrinter, printer, printer);
    const bool special = channel.DriverSettingsSize.Get() != 0;
    const QString driver = special ? QStringLiteral("Special settings") : QStringLiteral("Default");
    QTableWidgetItem* driverCell = NewCell(*PCMatrix2, i, kDriver, driver, driver);
    driverCell->setTextAlignment(Qt::AlignCenter);
    driverCell->setForeground(special ? QColor(0x00, 0x00, 0xFF) : QColor(0x00, 0x00, 0x00));
    driverCell->setBackground(special ? QColor(0xA4, 0xB9, 0xC8) : kPlainCell);
    const bool active = channel.Active == 1;
    QTableWidgetItem* activeCell = NewCell(*PCMatrix2, i, kActive, QString(), active ? 1 : 0);
    activeCell->setFlags(activeCell->flags() | Qt::ItemIsUserCheckable);
    activeCell->setCheckState(active ? Qt::Checked : Qt::Unchecked);
    activeCell->setData(kShownStateRole, static_cast<int>(activeCell->checkState()));
    activeCell->setBackground(active ? kActiveCell : kInactiveCell);
    // The cell shows its value; the column's lead text is its tool tip.
    NewCell(*PCMatrix2, i, kAction, QStringLiteral("Delete"), QStringLiteral("Delete"))
        ->setToolTip(QStringLiteral("Delete channel"));
  }
  SortGrid();
  fillingGrid_ = false;
}

void Tabprinters::SortGrid() {
  if (!Sortable(SortColumn)) return;
  // A column newly chosen (also by a reset from outside) starts in ascending order.
  if (SortColumn != sortedColumn_) {
    sortedColumn_ = SortColumn;
    sortOrder_ = Qt::AscendingOrder;
  }
  PCMatrix2->horizontalHeader()->setSortIndicator(SortColumn, sortOrder_);
  PCMatrix2->sortItems(SortColumn, sortOrder_);
}

int32_t Tabprinters::ChannelOfRow(int row) const {
  const QTableWidgetItem* id = PCMatrix2->item(row, kId);
  return id ? id->data(kSortKeyRole).toInt() - 1 : -1;
}

void Tabprinters::ColourGrid() {
  fillingGrid_ = true;
  for (int row = 0; row < PCMatrix2->rowCount(); ++row) {
    const bool open = ChannelOfRow(row) == SelectedChannel;
    for (int column = kId; column <= kPrinter; ++column) {
      if (QTableWidgetItem* cell = PCMatrix2->item(row, column))
        cell->setBackground(open ? kOpenCell : kPlainCell);
    }
    if (open) PCMatrix2->scrollToItem(PCMatrix2->item(row, kId));
  }
  fillingGrid_ = false;
}

void Tabprinters::PCMatrix2SortColumn(int column) {
  if (!Sortable(column)) {
    // The Action column has no order: keep the one shown.
    PCMatrix2->horizontalHeader()->setSortIndicator(SortColumn, sortOrder_);
    return;
  }
  sortOrder_ = column == sortedColumn_ && sortOrder_ == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                           : Qt::AscendingOrder;
  SortColumn = column;
  sortedColumn_ = column;
  fillingGrid_ = true;
  SortGrid();
  fillingGrid_ = false;
}

void Tabprinters::PCMatrix2SelectCell(int row, int column) {
  // A click into the Active column belongs to its check box.
  if (column == kActive) return;
  const int32_t channel = ChannelOfRow(row);
  if (HasUnsavedChanges()) {
    // Another cell of the open channel's row: its edits stay in the controls.
    if (channel == SelectedChannel) return;
    // The open row stays current; the question waits until the grid's own event is over.
    ReturnToOpenRow();
    QTimer::singleShot(0, this, [this, channel] {
      if (!ResolveUnsavedChanges()) return;
      OpenChannel(channel);
      ReturnToOpenRow();
    });
    return;
  }
  // Reaching the Action column by keyboard (End, Right, Tab) or by the press of a click only
  // opens the channel; the click itself deletes (PCMatrix2ClickCell).
  OpenChannel(channel);
}

void Tabprinters::OpenChannel(int32_t channel) {
  SelectedChannel = channel;
  ShowSelectedChannel(false);
  emit PrinterCheckWanted();
  emit PageLayoutRefreshWanted();
  RememberShownChannel();
}

void Tabprinters::PCMatrix2ClickCell(int row, int column) {
  if (column != kAction || doubleClickPress_) return;
  const int32_t channel = ChannelOfRow(row);
  // The press opened the row's channel; a press that did not (the edits of another channel
  // wait for an answer) deletes nothing.
  if (channel != SelectedChannel || channel < 0 || channel >= kernel_.ChannelCount()) return;
  RequestDeletion(channel);
}

void Tabprinters::Column_ActiveChange(int row) {
  const int32_t channel = ChannelOfRow(row);
  if (HasUnsavedChanges()) {
    // The box shows the saved flag until the question about the open channel's edits is answered.
    ShowActiveBox(row, PCMatrix2->item(row, kActive)->checkState() != Qt::Checked);
    ReturnToOpenRow();
    QTimer::singleShot(0, this, [this, channel] {
      if (ResolveUnsavedChanges()) ToggleActive(channel);
    });
    return;
  }
  ToggleActive(channel);
}

void Tabprinters::ToggleActive(int32_t channel) {
  SelectedChannel = channel;
  ActiveToggleRequest = true;
  // Loads the channel and inverts its Active box.
  ShowSelectedChannel(false);
  // Saved at once: a request left pending would flip the Active flag of whichever channel is
  // opened next.
  ActiveToggleRequest = false;
  if (SelectedChannel < 0 || SelectedChannel >= kernel_.ChannelCount()) return;
  ControlsToChannel();
  if (!StoreOpenChannel()) {
    // Changed or deleted elsewhere meanwhile: the tab shows the file as it is now, once the
    // grid's own signal is over.
    SelectedChannel = -1;
    ChannelAreaOpen = false;
    QTimer::singleShot(0, this, [this] { ShowSelectedChannel(true); });
    return;
  }
  EditSnapshot = EditChannel;
  shownChannel_ = EditChannel;
  // The grid is not rebuilt here (this may run inside its own change signal); the row shows the
  // saved flag.
  const int shown = RowOf(SelectedChannel);
  if (shown >= 0) ShowActiveBox(shown, EditChannel.Active == 1);
}

void Tabprinters::PCMatrix2KeyUp(int key) {
  // Other keys move the current cell, which opens its row's channel (PCMatrix2SelectCell, with the
  // question about pending edits); releasing them closes nothing, so the edit area always shows
  // the channel that its saves write.
  if (key != Qt::Key_Delete || SelectedChannel < 0) return;
  // Only the open channel's own row, the current one, is deleted by the key.
  const int current = PCMatrix2->currentRow();
  if (current < 0 || ChannelOfRow(current) != SelectedChannel) return;
  RequestDeletion(SelectedChannel);
}

int Tabprinters::RowOf(int32_t channel) const {
  for (int row = 0; row < PCMatrix2->rowCount(); ++row) {
    if (ChannelOfRow(row) == channel) return row;
  }
  return -1;
}

void Tabprinters::ReturnToOpenRow() {
  fillingGrid_ = true;
  const int row = RowOf(SelectedChannel);
  if (row >= 0) {
    PCMatrix2->setCurrentCell(row, kId);
  } else {
    PCMatrix2->setCurrentCell(-1, -1);
  }
  fillingGrid_ = false;
}

void Tabprinters::ShowActiveBox(int row, bool active) {
  QTableWidgetItem* cell = PCMatrix2->item(row, kActive);
  if (!cell) return;
  fillingGrid_ = true;
  cell->setCheckState(active ? Qt::Checked : Qt::Unchecked);
  cell->setData(kShownStateRole, static_cast<int>(cell->checkState()));
  cell->setData(kSortKeyRole, active ? 1 : 0);
  cell->setBackground(active ? kActiveCell : kInactiveCell);
  fillingGrid_ = false;
}
