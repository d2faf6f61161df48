// Saving, appending, creating and deleting channels, and the change watch that offers them.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "help/TKHelp.h"
#include "kernel/FolderPath.h"
#include "kernel/Kernel.h"
#include "kernel/SetupErrors.h"
#include "platform/Text.h"
#include "tabprinters/Tabprinters.h"

namespace {

// A folder text that names a folder below the root, and so may become a channel's folder.
bool UsableFolder(const QString& folder) {
  return !IsRefusedScanFolder((folder + QLatin1Char('/')).toStdU16String());
}

// A channel that moves printed files needs a folder to move them into; it is not saved without
// one (said in the log).
bool MovesNowhere(C_Kernel& kernel, bool move, const std::u16string& archiveFolder) {
  if (!move || !archiveFolder.empty()) return false;
  kernel.Report(
      u"ERROR The print channel is not saved: printed files can only be moved into an "
      u"archive folder; choose one, or delete printed files");
  return true;
}

}  // namespace

Tabprinters::Tabprinters(C_Kernel& kernel, ChannelTabHooks hooks, QWidget* parent)
    : QWidget(parent), kernel_(kernel), hooks_(std::move(hooks)) {
  BuildControls();
}

Tabprinters::~Tabprinters() = default;

void Tabprinters::CreateInputFolder() {
  const QString folder = EDsourceFolder->text();
  if (folder.isEmpty()) return;
  // The kernel's conversion, so that a name that is no valid UTF-8 finds its folder.
  const std::filesystem::path path(platform::Utf16ToUtf8(folder.toStdU16String()));
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return;
  std::filesystem::create_directories(path, error);
  if (error) {
    kernel_.Report(u"ERROR Input folder couldn't be created: " + folder.toStdU16String() + u" (" +
                   QString::fromStdString(error.message()).toStdU16String() + u")");
  }
}

void Tabprinters::SetInputFolder(const QString& folder) {
  if (EDsourceFolder->text() != folder) {
    EDsourceFolder->setText(folder);
  } else {
    // The same text changes nothing, yet the folder may have filled since it was last checked.
    emit InputFolderChanged();
  }
}

void Tabprinters::ResetNewChannelControls(bool active) {
  SEfreq->setValue(10);
  SEcopies->setValue(1);
  SEstartHH->setValue(0);
  SEstopHH->setValue(0);
  RBdelete->setChecked(true);
  CBprintPathActive->setChecked(active);
}

void Tabprinters::BNoverwriteChannelClick() {
  if (SelectedChannel < 0 || SelectedChannel >= kernel_.ChannelCount()) return;
  // What the controls show now, also an edit the change watch has not seen yet.
  ControlsToChannel();
  // Not saved (the reason is in the log): the edit stays, to be saved again or appended.
  if (!StoreOpenChannel()) return;
  ShowSelectedChannel(true);
}

bool Tabprinters::StoreOpenChannel() {
  if (SelectedChannel < 0 || SelectedChannel >= kernel_.ChannelCount()) return false;
  if (MovesNowhere(kernel_, EditChannel.MoveAfterPrint, EditChannel.ArchiveFolder.Get()))
    return false;
  CreateInputFolder();
  // The channel as it was opened identifies it in the file as it is now.
  const int32_t saved =
      kernel_.OverwriteChannelInFile(SelectedChannel, openedChannel_, EditChannel);
  emit PrinterCheckWanted();
  emit SettingsSaveWanted();
  if (saved < 0) return false;
  SelectedChannel = saved;
  openedChannel_ = EditChannel;
  WarnAboutArchiveFolder();
  return true;
}

void Tabprinters::BNappendChannelClick() {
  if (MovesNowhere(kernel_, RBmove->isChecked(), EDmoveDir->text().toStdU16String())) return;
  CreateInputFolder();
  emit PrinterCheckWanted();
  ControlsToChannel();
  const int32_t added = kernel_.AddChannelToFile(EditChannel);
  emit SettingsSaveWanted();
  if (added < 0) return;
  SelectedChannel = added;
  SortColumn = 0;
  WarnAboutArchiveFolder();
  ShowSelectedChannel(true);
}

void Tabprinters::WarnAboutArchiveFolder() {
  const std::u16string warning = kernel_.ArchiveWarning(EditChannel);
  if (!warning.empty()) kernel_.Report(u"ERROR " + warning);
  // Maybe meant: a warning, not an error.
  const std::u16string shared = kernel_.SharedInputWarning(SelectedChannel);
  if (!shared.empty()) kernel_.Report(u"Warning: " + shared);
}

void Tabprinters::BNcreateNewChannelClick() {
  // The new channel starts from the controls: the open channel's edits are saved or dropped first.
  if (!ResolveUnsavedChanges()) return;
  const QString defaultFolder = hooks_.DefaultPrintFolder ? hooks_.DefaultPrintFolder() : QString();
  // The controls first: the folder's validation then has the last word on Active, so that files
  // already lying in the folder are never printed (and deleted) before the user switches it on.
  ResetNewChannelControls(true);
  emit NewChannelBorder(200);
  // Never the open channel's folder: a second channel on the same folder would take its files.
  // Without a default folder the first channel gets the fallback folder, any later one none.
  if (UsableFolder(defaultFolder)) {
    SetInputFolder(defaultFolder);
  } else {
    SetInputFolder(kernel_.ChannelCount() == 0 ? FallbackChannelFolder() : QString());
  }
  BNappendChannelClick();
}

void Tabprinters::CreateFirstChannel() {
  if (kernel_.ChannelCount() != 0) return;
  // Nobody asked for this channel: it waits, switched off, until the user saves it active.
  ResetNewChannelControls(false);
  SetInputFolder(FallbackChannelFolder());
  emit PrinterCheckWanted();
  ControlsToChannel();
  SelectedChannel = kernel_.AddChannelToFile(EditChannel);
  SortColumn = 0;
  emit SettingsSaveWanted();
  // Not saved: the hint stands instead of an edit area for a channel that does not exist.
  if (SelectedChannel < 0) ChannelAreaOpen = false;
  ShowSelectedChannel(true);
}

void Tabprinters::DeleteChannel(int32_t index) {
  if (index < 0 || index >= kernel_.ChannelCount()) return;
  // The channel as the grid shows it identifies it in the file as it is now.
  const PrintChannel shown = kernel_.Channel(index);
  const int32_t deleted = kernel_.DeleteChannelFromFile(index, shown);
  emit SettingsSaveWanted();
  if (deleted < 0) return;
  kernel_.Report(u"Print channel " + QString::number(deleted + 1).toStdU16String() +
                 u" deleted: folder " + shown.InputFolder.Get() + u", printer " +
                 shown.PrinterName.Get());
  SelectedChannel = deleted < kernel_.ChannelCount() - 1 ? deleted : deleted - 1;
}

void Tabprinters::ShowSaveState(bool changed) {
  for (QPushButton* save : {BNoverwriteChannel, BNappendChannel}) save->setEnabled(changed);
  const bool reminder = changed && SaveBlink;
  LBsavesignal->setVisible(reminder);
  SHsaveSignal1->setVisible(reminder);
  emit SaveStateShown(changed, reminder);
}

void Tabprinters::TimerCheckChangesTimer() {
  SaveBlink = !SaveBlink;
  ControlsToChannel();
  const bool changed = SelectedChannel >= 0 &&
                       std::memcmp(EditChannel.Bytes(), EditSnapshot.Bytes(), PrintChannel::kSize);
  ShowSaveState(changed);
  if (changed) {
    for (QPushButton* test : {BNtestBMP, BNtestPDF, BNtestPRN}) test->setEnabled(false);
    if (ActiveToggleRequest) {
      ActiveToggleRequest = false;
      BNoverwriteChannelClick();
    }
  } else if (SelectedChannel >= 0 && !(hooks_.ServiceRunning && hooks_.ServiceRunning())) {
    for (QPushButton* test : {BNtestBMP, BNtestPDF, BNtestPRN}) test->setEnabled(true);
  }
}

void Tabprinters::BNdriverSetupClick() {
  CaptureDriverSettings(
      kernel_, CBprinters->currentText().left(255).toStdU16String(), EditChannel,
      [this](SetupError code) { ReportSetupError(code); }, PrintDialog, this);
}

void Tabprinters::BNsetToNewDefaultClick() {
  if (SelectedChannel < 0 || SelectedChannel >= kernel_.ChannelCount()) return;
  BNrestore->setEnabled(false);
  if (kernel_.ActivateChannel(SelectedChannel)) {
    BNrestore->setEnabled(true);
  } else {
    ReportSetupError(SetupError::PrinterObjectFailed);
  }
}

void Tabprinters::BNrestoreClick() {
  if (kernel_.RestoreDriverSettings()) BNrestore->setEnabled(false);
}

void Tabprinters::ReportSetupError(SetupError code) {
  if (PNElog->isHidden()) PNElog->show();
  PNElog->move(HelpPrinters->pos());
  PNElog->raise();
  Memo->appendPlainText(QString::fromStdU16String(SetupErrorLine(code)));
}

void Tabprinters::BNcloseClick() {
  PNElog->hide();
}
