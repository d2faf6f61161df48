#pragma once
// Capturing special driver settings for a channel (the handler of BNdriverSetup): the print
// dialog opens on the channel's printer by name, starting from the channel's settings, and what
// the user chooses there becomes the channel's settings block. The spooler's part (the printer,
// the settings to start from, the choices as a block) is DriverCapture's; this is the dialog.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kernel/PrintChannel.h"
#include "kernel/SetupErrors.h"
#include "platform/DevMode.h"
#include "platform/PrintChoices.h"

class C_Kernel;
class QWidget;

// What the user chose in the print dialog.
struct PrintDialogChoice {
  std::string printer;  // as the spooler names it
  platform::PrintChoices choices;
};

// Shows a print dialog for the printer, opened on `start` (the settings to start from, when
// known); nothing when the user cancelled.
using PrintDialogFn = std::function<std::optional<PrintDialogChoice>(
    QWidget* owner, const QString& printer, const std::optional<platform::DevModeFields>& start)>;

// The system's print dialog: no page ranges, no printing to a file, pages 1 to 1000, one copy.
std::optional<PrintDialogChoice> ShowPrintDialog(
    QWidget* owner, const QString& printer, const std::optional<platform::DevModeFields>& start);

// Runs the capture for the printer named (UTF-16) on the channel's working copy, reporting
// failures through reportSetupError (SetupError 101 to 104).
void CaptureDriverSettings(C_Kernel& kernel, const std::u16string& printerName,
                           PrintChannel& editChannel,
                           const std::function<void(SetupError code)>& reportSetupError,
                           const PrintDialogFn& dialog, QWidget* owner);
