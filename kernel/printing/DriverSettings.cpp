// Special driver settings of a channel: put into the printer's defaults before a pass, the
// previous defaults remembered in one slot for a restore, and the 8-bit settings of old channel
// files translated by the printer's driver.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KernelState.h"
#include "kernel/Kernel.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

namespace {

using platform::PrinterAccess;
using platform::SettingsForm;

const char16_t kCannotOpen[] =
    u"ERROR Couldn't change printer default settings! Check user privileges.";
const char16_t kMismatch[] = u"ERROR Printer driver settings structure does not match any more!";
const char16_t kNotChanged[] = u"ERROR Printer default settings couldn't be changed!";
const char16_t kCannotOpenRestore[] = u"ERROR Couldn't open printer to restore driver settings!";

// The spooler's reason as a log line: "ERROR " and the reason with a capital first letter.
std::u16string CauseLine(const platform::Error& error) {
  std::string text = error.text.empty() ? "the spooler gave no reason" : error.text;
  if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return u"ERROR " + platform::Utf8ToUtf16(text);
}

// The printer opened with full access, or nothing.
std::unique_ptr<platform::Printer> OpenFull(platform::Spooler& spooler, const std::string& name) {
  return spooler.OpenPrinter(name, PrinterAccess::Full).value_or(nullptr);
}

// A printer's settings in that form, or nothing (also without a printer).
std::optional<std::vector<uint8_t>> SettingsOf(platform::Printer* printer, SettingsForm form) {
  if (!printer) return std::nullopt;
  platform::Result<std::vector<uint8_t>> settings = printer->ReadSettings(form);
  if (!settings) return std::nullopt;
  return std::move(*settings);
}

std::vector<uint8_t> FirstBytes(const uint8_t* data, int32_t size) {
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(size, 0)),
                                        PrintChannel::kDriverSettingsCapacity);
  return std::vector<uint8_t>(data, data + n);
}

template <std::size_t N>
void Store(std::array<uint8_t, N>& field, const std::vector<uint8_t>& block) {
  std::copy_n(block.begin(), std::min(block.size(), N), field.begin());
}

// What activation and restore find at the printer before they write: the open printer and its
// settings block, or the result the operation ends with (its messages already reported).
struct PrinterSettingsAtHand {
  std::unique_ptr<platform::Printer> printer;
  std::vector<uint8_t> current;
  std::optional<bool> endsWith;
};

// Opens the printer with full access and reads its settings for a block of `size` bytes: a
// printer that cannot be opened or whose block differs in size ends the operation with false; one
// whose settings cannot be read ends it with true, as there is nothing to replace.
PrinterSettingsAtHand ReadPrinterSettingsFor(const C_Kernel& kernel, const std::u16string& name,
                                             const char16_t* cannotOpen, int32_t size) {
  PrinterSettingsAtHand at;
  auto opened =
      StateOf(kernel).PrintSpooler->OpenPrinter(platform::Utf16ToUtf8(name), PrinterAccess::Full);
  if (!opened) {
    kernel.Report(cannotOpen);
    kernel.Report(CauseLine(opened.error()));
    at.endsWith = false;
    return at;
  }
  at.printer = std::move(*opened);
  auto current = at.printer->ReadSettings(SettingsForm::Wide);
  if (!current) {
    // A driver whose settings do not fit a channel can never match the stored ones.
    const bool tooLarge = current.error().code == platform::ErrorCode::TooLarge;
    if (tooLarge) kernel.Report(kMismatch);
    kernel.Report(CauseLine(current.error()));
    at.endsWith = !tooLarge;
    return at;
  }
  if (current->size() != static_cast<std::size_t>(size)) {
    kernel.Report(kMismatch);
    at.endsWith = false;
    return at;
  }
  at.current = std::move(*current);
  return at;
}

}  // namespace

bool C_Kernel::ActivateChannel(int32_t index) {
  state_->CurrentChannel = state_->ChannelTable[static_cast<std::size_t>(index)];
  if (state_->CurrentChannel.Copies.Get() < 1) state_->CurrentChannel.Copies.Set(1);
  // A count beyond the window's limit would flood the printer at every pass and after every
  // restart: it is held at the limit, and said once per channel and count.
  const int32_t asked = state_->CurrentChannel.Copies.Get();
  if (asked > PrintChannel::kMaxCopies) {
    state_->CurrentChannel.Copies.Set(PrintChannel::kMaxCopies);
    if (state_->ReportedCopyLimits.insert({index, asked}).second) {
      Report(platform::Utf8ToUtf16("ERROR Print channel " + std::to_string(index) + " asks for " +
                                   std::to_string(asked) + " copies; " +
                                   std::to_string(PrintChannel::kMaxCopies) +
                                   " are printed, the most a channel may ask for"));
    }
  }
  if (const std::u16string shared = SharedInputWarning(index);
      !shared.empty() && state_->ReportedSharedInputs.insert(index).second) {
    Report(shared);
  }
  if (state_->CurrentChannel.BorderDots.Get() < 0) state_->CurrentChannel.BorderDots.Set(0);
  if (state_->CurrentChannel.DriverSettingsSize.Get() < 0)
    state_->CurrentChannel.DriverSettingsSize.Set(0);
  const int32_t size = state_->CurrentChannel.DriverSettingsSize.Get();
  if (size == 0) return true;

  const std::u16string printerName = state_->CurrentChannel.PrinterName.Get();
  PrinterSettingsAtHand at = ReadPrinterSettingsFor(*this, printerName, kCannotOpen, size);
  if (at.endsWith) return *at.endsWith;
  std::vector<uint8_t> wanted = FirstBytes(state_->CurrentChannel.DriverSettings.data(), size);
  if (at.current == wanted) {
    state_->SavedDriverSettingsSize = 0;
    return true;
  }
  Store(state_->SavedDriverSettings, at.current);
  state_->SavedDriverSettingsSize = static_cast<int32_t>(at.current.size());
  state_->SavedDriverPrinter = printerName;
  const platform::Result<void> written = at.printer->WriteSettings(wanted, SettingsForm::Wide);
  if (written) {
    if (state_->DebugMode) Report(u"DEBUG-INFO Printer settings changed");
  } else if (written.error().code == platform::ErrorCode::AccessDenied) {
    // With CUPS the missing right to administer the queue shows only now: that is the printer
    // that cannot be opened with full access, and nothing may print with the wrong settings.
    state_->SavedDriverSettingsSize = 0;
    Report(kCannotOpen);
    Report(CauseLine(written.error()));
    return false;
  } else {
    Report(kNotChanged);
    Report(CauseLine(written.error()));
  }
  return true;
}

bool C_Kernel::RestoreDriverSettings() {
  if (state_->SavedDriverSettingsSize <= 0) return false;
  PrinterSettingsAtHand at = ReadPrinterSettingsFor(
      *this, state_->SavedDriverPrinter, kCannotOpenRestore, state_->SavedDriverSettingsSize);
  if (at.endsWith) return *at.endsWith;
  // A failed write keeps the slot, so that the restore can be tried again.
  if (const platform::Result<void> written = at.printer->WriteSettings(
          FirstBytes(state_->SavedDriverSettings.data(), state_->SavedDriverSettingsSize),
          SettingsForm::Wide);
      !written) {
    Report(kNotChanged);
    Report(CauseLine(written.error()));
    return false;
  }
  state_->SavedDriverSettingsSize = 0;
  if (state_->DebugMode) Report(u"DEBUG-INFO Printer driver restored");
  return true;
}

bool C_Kernel::ConvertLegacyDriverSettings(int32_t index) {
  const LegacyPrintChannel& old = state_->OldChannelTable[static_cast<std::size_t>(index)];
  PrintChannel& channel = state_->ChannelTable[static_cast<std::size_t>(index)];
  const int32_t oldSize = old.DriverSettingsSize.Get();
  bool converted = false;
  bool oldWritten = false;

  // 1. Let the old printer take the old 8-bit settings, keeping what it had.
  const std::string oldPrinter = old.PrinterName.Get();
  if (oldSize > 0 &&
      static_cast<std::size_t>(oldSize) <= LegacyPrintChannel::kDriverSettingsCapacity) {
    auto printer = OpenFull(*state_->PrintSpooler, platform::CodePageToUtf8(oldPrinter));
    auto current = SettingsOf(printer.get(), SettingsForm::Narrow);
    if (current && current->size() == static_cast<std::size_t>(oldSize)) {
      state_->ConvertSavedPrinter = oldPrinter;
      state_->ConvertSavedSize = oldSize;
      Store(state_->ConvertSavedSettings, *current);
      oldWritten =
          printer
              ->WriteSettings(FirstBytes(old.DriverSettings.data(), oldSize), SettingsForm::Narrow)
              .ok();
    }
  }
  // 2. Take them back from the channel's printer in the current form.
  if (oldWritten) {
    auto printer =
        OpenFull(*state_->PrintSpooler, platform::Utf16ToUtf8(channel.PrinterName.Get()));
    auto settings = SettingsOf(printer.get(), SettingsForm::Wide);
    if (settings && settings->size() <= PrintChannel::kDriverSettingsCapacity) {
      channel.DriverSettingsSize.Set(static_cast<int32_t>(settings->size()));
      channel.DriverSettings.fill(0);
      Store(channel.DriverSettings, *settings);
      converted = true;
    }
    // 3. Put the old printer's own settings back.
    auto kept =
        OpenFull(*state_->PrintSpooler, platform::CodePageToUtf8(state_->ConvertSavedPrinter));
    auto now = SettingsOf(kept.get(), SettingsForm::Narrow);
    if (now && now->size() == static_cast<std::size_t>(state_->ConvertSavedSize)) {
      if (const platform::Result<void> written = kept->WriteSettings(
              FirstBytes(state_->ConvertSavedSettings.data(), state_->ConvertSavedSize),
              SettingsForm::Narrow);
          !written) {
        Report(kNotChanged);
        Report(CauseLine(written.error()));
      }
    }
  }
  if (!converted) channel.DriverSettingsSize.Set(0);
  return converted;
}
