/*
 * Captures what the user picks in a print dialog as a channel's driver settings block, and leaves
 * the printer's own settings as it found them. CaptureDriverSettings writes the channel's stored
 * block into the printer and keeps the printer's previous block. It then runs the dialog callback
 * and lets SettingsOfChoice turn the choice into a block. Finally it writes the kept block back.
 * Every spooler read and write uses the wide settings form. Failures go to the report callback as
 * codes, and most of them do not stop the capture.
 */
#include "DriverSettingsCapture.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <vector>

#include "Kernel.h"
#include "platform/DevMode.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

using platform::PrinterAccess;
using platform::SettingsForm;

namespace {

using Block = std::vector<uint8_t>;

// The stored size is clamped to 0..capacity before the copy: a size of -5 gives an empty block,
// which CaptureDriverSettings takes as "no settings stored yet".
Block ChannelBlock(const PrintChannel& channel) {
  const auto size = static_cast<std::size_t>(
      std::clamp<int32_t>(channel.DriverSettingsSize.Get(), 0,
                          static_cast<int32_t>(PrintChannel::kDriverSettingsCapacity)));
  return Block(channel.DriverSettings.begin(), channel.DriverSettings.begin() + size);
}

void StoreBlock(const Block& block, PrintChannel& channel) {
  // Zeroing first means the bytes of a longer earlier block do not linger behind the new size.
  channel.DriverSettings.fill(0);
  std::copy(block.begin(), block.end(), channel.DriverSettings.begin());
  channel.DriverSettingsSize.Set(static_cast<int32_t>(block.size()));
}

// The user's choice written over a printer's settings block.
Block ApplyChoice(const Block& base, const PrintDialogChoice& choice) {
  auto fields = platform::ReadDevMode(base, SettingsForm::Wide);
  // If the block cannot be parsed, base comes back unchanged, so SettingsOfChoice sees no change
  // and writes nothing.
  if (!fields) return base;
  fields->orientation =
      choice.landscape ? platform::kDmOrientLandscape : platform::kDmOrientPortrait;
  // Each flag tells the driver which of the members set here it should honour.
  fields->fields |= platform::kDmOrientation;
  if (!choice.pageSizeKey.empty()) {
    // A form name and size that the spooler resolves; no code of a known paper.
    fields->paperSize = platform::kDmPaperUser;
    fields->formName = choice.pageSizeKey;
    // Sizes are given in tenths of a millimetre: 210 x 297 mm becomes 2100 x 2970.
    fields->paperWidth = static_cast<int16_t>(choice.pageWidthMm * 10);
    fields->paperLength = static_cast<int16_t>(choice.pageHeightMm * 10);
    fields->fields |= platform::kDmPaperSize | platform::kDmFormName;
  }
  // A duplex of 0 (QPrinter's automatic mode) leaves both the printer's duplex value and its flag
  // alone.
  if (choice.duplex != 0) {
    fields->duplex = choice.duplex;
    fields->fields |= platform::kDmDuplex;
  }
  fields->color = choice.color ? platform::kDmColorColor : platform::kDmColorMonochrome;
  // Clamped so the count fits int16_t: 0 becomes 1 and 40000 becomes 32767.
  fields->copies = static_cast<int16_t>(std::clamp(choice.copies, 1, 32767));
  fields->fields |= platform::kDmColor | platform::kDmCopies;
  Block block = base;
  platform::WriteDevMode(*fields, SettingsForm::Wide, block);
  return block;
}

// The block the spooler makes of the user's choice for the chosen printer: written into the
// printer, read back in the spooler's own form, and the printer's settings put back. So a later
// activation finds the printer's settings equal to the channel's.
std::optional<Block> SettingsOfChoice(platform::Spooler& spooler, const PrintDialogChoice& choice,
                                      const std::function<void(int32_t)>& report) {
  auto printer = spooler.OpenPrinter(choice.printer, PrinterAccess::Full);
  if (!printer) {
    report(101);
    return std::nullopt;
  }
  auto before = printer->ReadSettings(SettingsForm::Wide);
  if (!before) {
    report(104);
    return std::nullopt;
  }
  Block wanted = ApplyChoice(*before, choice);
  // If the choice changes nothing, the printer's block is the answer as it stands, and nothing
  // needs writing or restoring.
  if (wanted == *before) return before;
  if (!printer->WriteSettings(wanted, SettingsForm::Wide)) {
    report(102);
    return std::nullopt;
  }
  auto settled = printer->ReadSettings(SettingsForm::Wide);
  // The printer's block is put back even when the read-back failed, and a failed restore is only
  // reported, so settled is returned either way.
  if (!printer->WriteSettings(*before, SettingsForm::Wide)) report(102);
  if (!settled) report(104);
  return settled;
}

}  // namespace

std::optional<PrintDialogChoice> ShowPrintDialog(QWidget* owner, const QString& printerName) {
  QPrinter printer;
  printer.setPrinterName(printerName);
  printer.setCopyCount(1);
  QPrintDialog dialog(&printer, owner);
  dialog.setOptions(QAbstractPrintDialog::PrintShowPageSize |
                    QAbstractPrintDialog::PrintCollateCopies);
  dialog.setMinMax(1, 1000);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  PrintDialogChoice choice;
  choice.printer = printer.printerName().toStdString();
  const QPageLayout layout = printer.pageLayout();
  choice.landscape = layout.orientation() == QPageLayout::Landscape;
  choice.pageSizeKey = layout.pageSize().key().toStdString();
  const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
  // Adding 0.5 before truncating rounds the positive size to the nearest millimetre: 215.9 becomes
  // 216.
  choice.pageWidthMm = static_cast<int>(mm.width() + 0.5);
  choice.pageHeightMm = static_cast<int>(mm.height() + 0.5);
  switch (printer.duplex()) {
    case QPrinter::DuplexNone:
      choice.duplex = platform::kDmDuplexSimplex;
      break;
    case QPrinter::DuplexLongSide:
      choice.duplex = platform::kDmDuplexVertical;
      break;
    case QPrinter::DuplexShortSide:
      choice.duplex = platform::kDmDuplexHorizontal;
      break;
    case QPrinter::DuplexAuto:
      choice.duplex = 0;
      break;
  }
  choice.color = printer.colorMode() == QPrinter::Color;
  choice.copies = printer.copyCount();
  return choice;
}

void CaptureDriverSettings(C_Kernel& kernel, const std::u16string& printerName,
                           PrintChannel& editChannel,
                           const std::function<void(int32_t code)>& reportSetupError,
                           const PrintDialogFn& dialog, QWidget* owner) {
  // Without a spooler nothing is reported and the channel stays as it was.
  if (!kernel.PrintSpooler) return;
  platform::Spooler& spooler = *kernel.PrintSpooler;
  // The name is cut to 255 UTF-16 units before conversion.
  const std::string name = platform::Utf16ToUtf8(printerName.substr(0, 255));

  // The dialog opens on the channel's printer with the channel's settings in place.
  std::optional<Block> kept;
  {
    // This handle is destroyed at the end of the block, before the dialog opens and
    // SettingsOfChoice opens its own.
    auto printer = spooler.OpenPrinter(name, PrinterAccess::Full);
    if (!printer) {
      reportSetupError(101);
      return;
    }
    auto current = printer->ReadSettings(SettingsForm::Wide);
    const Block channel = ChannelBlock(editChannel);
    // These failures are reported, but the dialog still opens, on whatever settings the printer
    // holds.
    if (!current) {
      reportSetupError(104);
    } else if (!channel.empty()) {
      // A block whose size differs from the printer's is never written. Code 103 is reported and
      // the printer keeps its settings.
      if (current->size() != channel.size()) {
        reportSetupError(103);
      } else if (printer->WriteSettings(channel, SettingsForm::Wide)) {
        // The printer's block is kept only when the channel's block was actually written, so the
        // final restore runs only in that case.
        kept = std::move(current);
      } else {
        reportSetupError(102);
      }
    }
  }

  // On cancel, or if SettingsOfChoice fails, the channel keeps its old block.
  if (auto choice = dialog(owner, QString::fromStdString(name))) {
    if (auto block = SettingsOfChoice(spooler, *choice, reportSetupError))
      StoreBlock(*block, editChannel);
  }

  if (kept) {
    auto printer = spooler.OpenPrinter(name, PrinterAccess::Full);
    if (!printer) {
      reportSetupError(101);
      return;
    }
    auto current = printer->ReadSettings(SettingsForm::Wide);
    // The kept block is written back only if the printer's current block can be read and has the
    // same size. A failed read skips the restore without a report.
    if (current && current->size() == kept->size() &&
        !printer->WriteSettings(*kept, SettingsForm::Wide)) {
      reportSetupError(102);
    }
  }
}
