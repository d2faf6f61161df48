/*
 * DriverCapture prepares a printer settings dialog for a channel, then takes the dialog's choices
 * back into that channel. The constructor opens the named printer with full access through the
 * kernel's spooler, keeps the name the spooler reports, and picks the block the dialog starts
 * from: the channel's stored block when its size matches the printer's, otherwise the printer's
 * own. Take later opens the chosen printer with normal access, applies the choices to a block and
 * writes it into the channel. Problems are collected in errors_ rather than thrown.
 */
#include "kernel/DriverCapture.h"

#include <algorithm>

#include "KernelState.h"
#include "kernel/Kernel.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

namespace {

using platform::PrinterAccess;
using platform::SettingsForm;

// The printer box holds at most 255 characters.
constexpr std::size_t kPrinterNameChars = 255;

}  // namespace

DriverCapture::DriverCapture(C_Kernel& kernel, const std::u16string& printerName,
                             const PrintChannel& channel)
    : kernel_(kernel), printer_(platform::Utf16ToUtf8(printerName.substr(0, kPrinterNameChars))) {
  platform::Spooler* spooler = StateOf(kernel_).PrintSpooler.get();
  if (!spooler) {
    errors_.push_back(SetupError::NoFullAccess);
    return;
  }
  auto opened = spooler->OpenPrinter(printer_, PrinterAccess::Full);
  if (!opened) {
    errors_.push_back(SetupError::NoFullAccess);
    return;
  }
  platform::Printer& printer = **opened;
  printerAsNamed_ = printer.Name();
  // Set only after a full-access open; later failures still allow the dialog but record an error.
  dialogAllowed_ = true;
  auto current = printer.ReadSettings(SettingsForm::Wide);
  if (!current) {
    errors_.push_back(SetupError::SettingsNotReadable);
    return;
  }
  // The dialog starts from the channel's settings without their being written anywhere.
  const int32_t size = std::max(channel.DriverSettingsSize.Get(), 0);
  if (size > 0) {
    // A stored block of another size cannot belong to this driver's settings, so it is ignored and
    // the dialog starts from the printer's current ones.
    if (static_cast<std::size_t>(size) != current->size()) {
      errors_.push_back(SetupError::SizeMismatch);
    } else {
      startBlock_.assign(channel.DriverSettings.begin(), channel.DriverSettings.begin() + size);
    }
  }
  start_ = platform::ReadDevMode(startBlock_.empty() ? *current : startBlock_, SettingsForm::Wide);
}

bool DriverCapture::Take(const std::string& printerName, const platform::PrintChoices& choices,
                         PrintChannel& channel) {
  notTaken_.clear();
  std::unique_ptr<platform::Printer> printer;
  if (StateOf(kernel_).PrintSpooler) {
    printer = StateOf(kernel_)
                  .PrintSpooler->OpenPrinter(printerName, PrinterAccess::Normal)
                  .value_or(std::unique_ptr<platform::Printer>());
  }
  std::optional<std::vector<uint8_t>> block;
  if (printer) {
    if (auto read = printer->ReadSettings(SettingsForm::Wide)) block = std::move(*read);
  }
  // A block larger than the channel's array could not be stored, so it is treated like one that
  // could not be read.
  if (!block || block->size() > PrintChannel::kDriverSettingsCapacity) {
    errors_.push_back(SetupError::SettingsNotReadable);
    return false;
  }
  // On the channel's printer the choices go into the settings the dialog started from, so the
  // channel keeps what the dialog does not show.
  if (!startBlock_.empty() && printer->Name() == printerAsNamed_ &&
      startBlock_.size() == block->size())
    *block = startBlock_;
  notTaken_ = platform::ApplyPrintChoices(choices, *block);
  // Zeroing first leaves no bytes of an earlier, longer block behind the new one.
  channel.DriverSettings.fill(0);
  std::copy(block->begin(), block->end(), channel.DriverSettings.begin());
  channel.DriverSettingsSize.Set(static_cast<int32_t>(block->size()));
  return true;
}
