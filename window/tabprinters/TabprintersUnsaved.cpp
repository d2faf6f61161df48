// The open channel's unsaved edits: found by comparing the controls with the channel as loaded,
// kept when the tab is entered again, and never dropped without asking.
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <cstring>

#include "frame/DialogAnswers.h"
#include "kernel/Kernel.h"
#include "tabprinters/Tabprinters.h"

bool Tabprinters::HasUnsavedChanges() {
  if (SelectedChannel < 0 || SelectedChannel >= kernel_.ChannelCount()) return false;
  ControlsToChannel();
  return std::memcmp(EditChannel.Bytes(), EditSnapshot.Bytes(), PrintChannel::kSize) != 0 &&
         std::memcmp(EditChannel.Bytes(), shownChannel_.Bytes(), PrintChannel::kSize) != 0;
}

void Tabprinters::RememberShownChannel() {
  ControlsToChannel();
  shownChannel_ = EditChannel;
}

bool Tabprinters::ResolveUnsavedChanges() {
  if (!HasUnsavedChanges()) return true;
  QMessageBox question(QMessageBox::Question, QStringLiteral("Spoolwatch"),
                       QStringLiteral("Save changes to print channel %1?").arg(SelectedChannel + 1),
                       QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
  question.setObjectName(QStringLiteral("UnsavedChannelQuestion"));
  question.setDefaultButton(QMessageBox::Save);
  question.setEscapeButton(QMessageBox::Cancel);
  GiveAnswersMnemonics(question);
  switch (question.exec()) {
    case QMessageBox::Save:
      BNoverwriteChannelClick();
      return true;
    case QMessageBox::Discard:
      // The controls show the channel as saved again.
      ShowSelectedChannel(false);
      return true;
    default:
      return false;
  }
}

void Tabprinters::EnterTab(bool refillGrid) {
  RefreshPrinterList();
  if (!HasUnsavedChanges()) {
    // Changes made elsewhere while the tab was not shown are shown now.
    if (!FollowChannelFile()) ShowSelectedChannel(refillGrid);
    return;
  }
  // Back from the page layout tab with edits pending: the working copy stays as it is.
  if (refillGrid) FillChannelGrid();
  ChannelAreaOpen = true;
  ColourGrid();
  ArrangeTab();
  Panel2->hide();
  ChannelArea->show();
}
