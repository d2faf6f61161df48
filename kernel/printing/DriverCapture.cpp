#include "kernel/DriverCapture.h"

#include <algorithm>

#include "kernel/Kernel.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

namespace {

using platform::PrinterAccess;
using platform::SettingsForm;
using platform::SpoolerError;

constexpr int32_t kNoFullAccess = 101;
constexpr int32_t kNotWritten = 102;
constexpr int32_t kSizeMismatch = 103;
constexpr int32_t kNotRead = 104;

// The printer box holds at most 255 characters.
constexpr std::size_t kPrinterNameChars = 255;

std::u16string DefaultPrinterLine(const std::string& what, const std::string& printer,
                                  const SpoolerError& error) {
  return platform::Utf8ToUtf16(
      "ERROR The system's default printer couldn't be " + what + " \"" + printer +
      "\": " + (error.text.empty() ? "the spooler gave no reason" : error.text));
}

}  // namespace

DriverCapture::DriverCapture(C_Kernel& kernel, const std::u16string& printerName,
                             const PrintChannel& channel)
    : kernel_(kernel), printer_(platform::Utf16ToUtf8(printerName.substr(0, kPrinterNameChars))) {
  platform::Spooler* spooler = kernel_.PrintSpooler.get();
  if (!spooler) {
    errors_.push_back(kNoFullAccess);
    return;
  }
  // 1. The dialog opens on the default printer.
  previousDefault_ = spooler->DefaultPrinter();
  if (!previousDefault_.empty() && previousDefault_ != printer_) {
    SpoolerError error;
    defaultChanged_ = spooler->SetDefaultPrinter(printer_, &error);
    if (!defaultChanged_) kernel_.Report(DefaultPrinterLine("set to", printer_, error));
  }

  // 2. The printer takes the channel's settings for the time of the dialog.
  auto printer = spooler->OpenPrinter(printer_, PrinterAccess::Full);
  if (!printer) {
    errors_.push_back(kNoFullAccess);
    return;
  }
  dialogAllowed_ = true;
  auto current = printer->ReadSettings(SettingsForm::Wide);
  if (!current) {
    errors_.push_back(kNotRead);
    return;
  }
  const int32_t size = std::max(channel.DriverSettingsSize.Get(), 0);
  if (size > 0) {
    if (static_cast<std::size_t>(size) != current->size()) {
      errors_.push_back(kSizeMismatch);
    } else {
      std::vector<uint8_t> wanted(channel.DriverSettings.begin(),
                                  channel.DriverSettings.begin() + size);
      if (printer->WriteSettings(wanted, SettingsForm::Wide)) {
        kept_ = std::move(*current);
        *current = std::move(wanted);
      } else {
        errors_.push_back(kNotWritten);
      }
    }
  }
  start_ = platform::ReadDevMode(*current, SettingsForm::Wide);
}

DriverCapture::~DriverCapture() {
  Finish();
}

bool DriverCapture::Take(const std::string& printerName, const platform::PrintChoices& choices,
                         PrintChannel& channel) {
  notTaken_.clear();
  auto printer = kernel_.PrintSpooler
                     ? kernel_.PrintSpooler->OpenPrinter(printerName, PrinterAccess::Normal)
                     : nullptr;
  auto block = printer ? printer->ReadSettings(SettingsForm::Wide) : std::nullopt;
  if (!block || block->size() > PrintChannel::kDriverSettingsCapacity) {
    errors_.push_back(kNotRead);
    return false;
  }
  notTaken_ = platform::ApplyPrintChoices(choices, *block);
  channel.DriverSettings.fill(0);
  std::copy(block->begin(), block->end(), channel.DriverSettings.begin());
  channel.DriverSettingsSize.Set(static_cast<int32_t>(block->size()));
  return true;
}

void DriverCapture::Finish() {
  if (finished_) return;
  finished_ = true;
  PutBackPrinterSettings();
  RestoreDefaultPrinter();
}

void DriverCapture::PutBackPrinterSettings() {
  if (kept_.empty()) return;
  auto printer = kernel_.PrintSpooler->OpenPrinter(printer_, PrinterAccess::Full);
  if (!printer) {
    errors_.push_back(kNoFullAccess);
    return;
  }
  auto current = printer->ReadSettings(SettingsForm::Wide);
  if (!current) {
    errors_.push_back(kNotRead);
  } else if (current->size() != kept_.size()) {
    errors_.push_back(kSizeMismatch);
  } else if (!printer->WriteSettings(kept_, SettingsForm::Wide)) {
    errors_.push_back(kNotWritten);
  }
}

void DriverCapture::RestoreDefaultPrinter() {
  if (!defaultChanged_) return;
  SpoolerError error;
  if (!kernel_.PrintSpooler->SetDefaultPrinter(previousDefault_, &error))
    kernel_.Report(DefaultPrinterLine("set back to", previousDefault_, error));
}
