#pragma once
// Capturing special driver settings for a channel: the print dialog opens on the channel's printer
// with the channel's settings in place, and what the user chooses there becomes the channel's
// settings block. The printer's own default settings are the same afterwards as before.
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "PrintChannel.h"

class C_Kernel;
class QWidget;

// What the user chose in the print dialog.
struct PrintDialogChoice {
  std::string printer;  // as the spooler names it
  bool landscape = false;
  std::string pageSizeKey;  // such as "A4" or "Letter"; empty keeps the printer's
  int pageWidthMm = 0;
  int pageHeightMm = 0;
  int16_t duplex = 0;  // platform::kDmDuplex*; 0 keeps the printer's
  bool color = true;
  int copies = 1;
};

// Shows a print dialog for the printer; nothing when the user cancelled.
using PrintDialogFn =
    std::function<std::optional<PrintDialogChoice>(QWidget* owner, const QString& printer)>;

// The system's print dialog: no page ranges, no printing to a file, pages 1 to 1000, one copy.
std::optional<PrintDialogChoice> ShowPrintDialog(QWidget* owner, const QString& printer);

// Runs the capture for the printer named (UTF-16) on the channel's working copy, reporting
// failures through reportSetupError (codes 101 to 104).
void CaptureDriverSettings(C_Kernel& kernel, const std::u16string& printerName,
                           PrintChannel& editChannel,
                           const std::function<void(int32_t code)>& reportSetupError,
                           const PrintDialogFn& dialog, QWidget* owner);
