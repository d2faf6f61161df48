/*
 * Checks whether a channel's printer and folders can be used as the print paths use them, and
 * lists printers. TestChannelPrinter runs three probes: opening for normal use, writing the driver
 * settings back unchanged, and finding the exact name in the canvas printer's list and reading its
 * page metrics. Each probe records its verdict and appends its setup errors to one list.
 * PlaceTestFile copies a program data file into a folder and records its identity.
 * SharedInputWarning compares canonical input folders across active channels.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "KernelState.h"
#include "kernel/Kernel.h"
#include "kernel/SetupErrors.h"
#include "platform/Directory.h"
#include "platform/FileTransfer.h"
#include "platform/Files.h"
#include "platform/FolderRights.h"
#include "platform/PrinterCanvas.h"
#include "platform/ProgramFiles.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

namespace {

using Verdict = ChannelPrinterCheck::Verdict;

// Special access: the printer opens for administration and takes its own settings back
// unchanged, which changes nothing but proves the right to change them.
Verdict TestSpecialAccess(platform::Spooler& spooler, const std::string& name,
                          std::vector<SetupError>& errors) {
  // A failed full-access open ends this probe before any settings are read.
  auto opened = spooler.OpenPrinter(name, platform::PrinterAccess::Full);
  if (!opened) {
    errors.push_back(SetupError::NoFullAccess);
    return Verdict::Failed;
  }
  platform::Printer& printer = **opened;
  auto settings = printer.ReadSettings(platform::SettingsForm::Wide);
  if (!settings) {
    errors.push_back(SetupError::SettingsNotReadable);
    return Verdict::Failed;
  }
  // An empty settings block counts as unwritable as well as one the driver refuses.
  if (settings->empty() || !printer.WriteSettings(*settings, platform::SettingsForm::Wide)) {
    errors.push_back(SetupError::SettingsNotWritable);
    return Verdict::Failed;
  }
  return Verdict::Passed;
}

}  // namespace

ChannelPrinterCheck C_Kernel::TestChannelPrinter(const std::u16string& printerName) {
  ChannelPrinterCheck check;
  // An empty name returns the check as constructed, with no error recorded.
  if (printerName.empty()) return check;
  const std::string name = platform::Utf16ToUtf8(printerName);

  // A failed normal open does not stop the later probes; every failure appends its own error, in
  // probe order.
  if (state_->PrintSpooler &&
      state_->PrintSpooler->OpenPrinter(name, platform::PrinterAccess::Normal)) {
    check.normalAccess = Verdict::Passed;
  } else {
    check.normalAccess = Verdict::Failed;
    check.setupErrors.push_back(SetupError::NoNormalAccess);
  }

  // Without a spooler, special access fails with NoFullAccess and TestSpecialAccess is not called.
  if (state_->PrintSpooler) {
    check.specialAccess = TestSpecialAccess(*state_->PrintSpooler, name, check.setupErrors);
  } else {
    check.specialAccess = Verdict::Failed;
    check.setupErrors.push_back(SetupError::NoFullAccess);
  }

  // Application access: the bitmap path finds printers by their exact name in its list.
  const std::vector<std::string> printers =
      state_->Printer ? state_->Printer->Printers() : std::vector<std::string>{};
  // An empty list returns here, leaving applicationAccess as constructed and adding no error.
  if (printers.empty()) return check;
  const auto found = std::find(printers.begin(), printers.end(), name);
  if (found == printers.end()) {
    check.applicationAccess = Verdict::Failed;
    check.setupErrors.push_back(SetupError::NotInPrinterList);
    return check;
  }
  // This selects the found printer on the canvas printer and sets portrait, and both settings
  // remain after the check returns.
  state_->Printer->SetPrinterIndex(static_cast<int>(found - printers.begin()));
  state_->Printer->Orientation = platform::PrinterOrientation::poPortrait;
  std::optional<platform::DeviceMetrics> metrics;
  if (state_->PrintSpooler) {
    // The metrics come from a second normal open through the spooler, not from the canvas printer.
    if (auto printer = state_->PrintSpooler->OpenPrinter(name, platform::PrinterAccess::Normal)) {
      if (auto read = (*printer)->Metrics()) metrics = *read;
    }
  }
  if (!metrics) {
    check.applicationAccess = Verdict::Failed;
    check.setupErrors.push_back(SetupError::PrinterObjectFailed);
    return check;
  }
  check.applicationAccess = Verdict::Passed;
  // Millimetres are rounded to the nearest whole number, so 203.7 gives 204 and 203.4 gives 203.
  check.widthMm = static_cast<int32_t>(std::lround(metrics->printableWidthMm));
  check.heightMm = static_cast<int32_t>(std::lround(metrics->printableHeightMm));
  check.dpiX = metrics->dpiX;
  check.dpiY = metrics->dpiY;
  return check;
}

bool C_Kernel::IsFolderEmpty(const std::u16string& folder) {
  return platform::IsFolderEmpty(platform::Utf16ToUtf8(folder));
}

bool C_Kernel::PlaceTestFile(const std::u16string& fileName, const std::u16string& folder) {
  // Cleared first so that any failure below leaves no test file recorded.
  state_->TestFilePlaced.reset();
  // The job copies the test file into Temp like any other file.
  if (!EnsureTempFolder()) return false;
  const std::string source =
      platform::FindProgramFile(platform::CodePageToUtf8(state_->AppDirectory),
                                platform::Utf16ToUtf8(fileName), platform::ProgramFileKind::Data);
  if (!platform::FileExists(source)) return false;
  std::string target = platform::Utf16ToUtf8(folder);
  // A missing separator is added, so folder "in" and file "t.pdf" give "in/t.pdf".
  if (target.empty() || target.back() != '/') target += '/';
  target += platform::Utf16ToUtf8(fileName);
  if (!platform::CopyFileReplacing(source, target)) return false;
  // The identity is taken from the copy just made, so the file can be recognised later as the one
  // placed here.
  state_->TestFilePlaced = platform::IdentityOf(target);
  return true;
}

std::vector<std::string> C_Kernel::PrinterNames() {
  // A missing spooler and a failed listing both give an empty list.
  if (!state_->PrintSpooler) return {};
  return state_->PrintSpooler->PrinterNames().value_or(std::vector<std::string>());
}

std::string C_Kernel::DefaultPrinterName() {
  return state_->PrintSpooler ? state_->PrintSpooler->DefaultPrinter().value_or(std::string())
                              : std::string();
}

// Out-of-range indexes, inactive channels, and a folder that cannot be canonicalised all give an
// empty text.
std::u16string C_Kernel::SharedInputWarning(int32_t index) const {
  if (index < 0 || index >= ChannelCount()) return {};
  const PrintChannel& channel = ChannelTable()[static_cast<std::size_t>(index)];
  if (!channel.Active) return {};
  const std::optional<std::string> folder =
      platform::CanonicalPath(platform::Utf16ToUtf8(channel.InputFolder.Get()));
  if (!folder) return {};
  std::u16string others;
  for (int32_t i = 0; i < ChannelCount(); ++i) {
    const PrintChannel& other = ChannelTable()[static_cast<std::size_t>(i)];
    // Canonical paths are compared, so different spellings of one folder match; another channel
    // whose folder cannot be canonicalised compares unequal and is skipped.
    if (i == index || !other.Active ||
        platform::CanonicalPath(platform::Utf16ToUtf8(other.InputFolder.Get())) != folder) {
      continue;
    }
    // The numbers shown are 1-based: indexes 1 and 3 sharing with index 0 give "2, 4".
    others += (others.empty() ? u"" : u", ") + platform::Utf8ToUtf16(std::to_string(i + 1));
  }
  if (others.empty()) return {};
  // Scanned one after the other, the channels never take one file at once: each file is printed
  // once, on whichever channel lists it first, so which printer gets it is left to chance.
  return u"Print channel " + platform::Utf8ToUtf16(std::to_string(index + 1)) +
         u" takes files from the same input folder as print channel " + others + u" (" +
         platform::Utf8ToUtf16(*folder) + u"): each file is printed by whichever lists it first";
}
