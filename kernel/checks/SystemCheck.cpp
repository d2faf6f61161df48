// The system check: a block of log lines telling whether the program's folder and, with
// StartUpCheck, every channel's folder and printer can be used as the kernel will use them. It
// only reports; it changes no setting.
#include <algorithm>

#include "KernelState.h"
#include "kernel/FolderPath.h"
#include "kernel/Kernel.h"
#include "platform/Files.h"
#include "platform/Spooler.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"
#include "platform/UniqueFile.h"

namespace {

const std::u16string kRule(60, u'=');

}  // namespace

void C_Kernel::RunSystemCheck() {
  for (const char16_t* line : {u" ", kRule.c_str(), u"System Check", kRule.c_str(), u" "})
    Report(line);
  CheckFolderAccess(platform::CodePageToUtf16(state_->AppDirectory));
  if (state_->StartUpCheck) {
    Report(u" ");
    Report(u"Now scanning all print channel folders and printers for access privileges...");
    for (int32_t i = 0; i < state_->ChannelCount; ++i) {
      const PrintChannel& channel = state_->ChannelTable[static_cast<std::size_t>(i)];
      const std::u16string printer = channel.PrinterName.Get();
      Report(u" ");
      Report(u"Print channel " + platform::Utf8ToUtf16(std::to_string(i + 1)) + u" ==> " + printer);
      CheckFolderAccess(channel.InputFolder.Get());
      platform::SleepMilliseconds(1);
      CheckPrinterAccess(printer);
      platform::SleepMilliseconds(1);
    }
  }
  for (const char16_t* line : {u" ", kRule.c_str(), u" "}) Report(line);
}

int32_t C_Kernel::CheckFolderAccess(const std::u16string& folder) {
  const std::u16string shown = StripTrailingBackslash(folder);
  if (!platform::DirectoryExists(platform::Utf16ToUtf8(shown))) {
    Report(u"ERROR: Folder " + shown + u" can't be found");
    return 0;
  }
  // The probe file gets a name of its own, created only if no file of that name exists, so a
  // user's file is never opened, truncated or removed; only the file made here is deleted.
  platform::Result<std::string> probe =
      platform::CreateUniqueFile(platform::Utf16ToUtf8(folder), "test2205", ".tmp");
  if (!probe) {
    Report(u"ERROR: Access privilege to folder " + shown + u" insufficient");
    return 1;
  }
  // The probe proved the access; a probe that stays behind is harmless.
  (void)platform::RemoveFile(*probe);
  Report(u"OK:    Full access to folder " + shown + u" verified");
  return 2;
}

void C_Kernel::CheckPrinterAccess(const std::u16string& printerName) {
  if (printerName.empty()) return;
  const std::string name = platform::Utf16ToUtf8(printerName);
  bool reachable = false;
  bool fullAccess = false;
  bool bitmapPrinting = false;

  if (state_->PrintSpooler &&
      state_->PrintSpooler->OpenPrinter(name, platform::PrinterAccess::Normal))
    reachable = true;

  // Full settings access: the printer's settings written back unchanged.
  if (auto printer = state_->PrintSpooler
                         ? state_->PrintSpooler->OpenPrinter(name, platform::PrinterAccess::Full)
                         : platform::Result<std::unique_ptr<platform::Printer>>(nullptr);
      printer && *printer) {
    auto settings = (*printer)->ReadSettings(platform::SettingsForm::Wide);
    if (settings && !settings->empty() &&
        (*printer)->WriteSettings(*settings, platform::SettingsForm::Wide)) {
      fullAccess = true;
      Report(u"OK:    Full printer driver settings access verified");
    }
  }

  // Bitmap printing: the printer is in the printer list under exactly this name and reports the
  // page metrics the bitmap path lays pages out with.
  if (state_->PrintSpooler) {
    std::vector<std::string> names =
        state_->PrintSpooler->PrinterNames().value_or(std::vector<std::string>());
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      auto printer = state_->PrintSpooler->OpenPrinter(name, platform::PrinterAccess::Normal);
      if (printer && (*printer)->Metrics()) {
        Report(u"OK:    Bitmap graphics printing possible");
        bitmapPrinting = true;
      }
    }
  }

  if (!reachable)
    Report(u"ERROR: Printer is not accessible or can't be found");
  else if (!fullAccess)
    Report(u"ERROR: Full printer driver settings access couldn't be established");
  if (!bitmapPrinting) Report(u"ERROR: Bitmap graphics printing is not possible");
}
