#pragma once
// The capture of a channel's special driver settings around the print dialog. While the dialog
// is open the channel's printer is the system's default printer and holds the channel's settings,
// so that the dialog starts from them; the dialog's choices become the channel's settings; then
// the printer gets its own settings back and the previous default printer returns. The dialog
// itself belongs to the window.
//
// Errors are collected as the channel tab's setup error codes: 101 the printer cannot be opened
// with full access, 102 its settings cannot be written, 103 the channel's settings differ in size
// from the printer's, 104 the printer's settings cannot be read.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/PrintChannel.h"
#include "platform/DevMode.h"
#include "platform/PrintChoices.h"

class C_Kernel;

class DriverCapture {
 public:
  // Makes the printer (UTF-16, as typed; at most 255 characters count) the system's default
  // printer when there is one, and puts the channel's settings into it when they are of its size.
  DriverCapture(C_Kernel& kernel, const std::u16string& printerName, const PrintChannel& channel);
  // Finish(), when it has not run.
  ~DriverCapture();
  DriverCapture(const DriverCapture&) = delete;
  DriverCapture& operator=(const DriverCapture&) = delete;

  // The printer opened with full access: the dialog may be shown.
  bool DialogAllowed() const { return dialogAllowed_; }
  // The printer's name (UTF-8) as the dialog should open on it.
  const std::string& PrinterName() const { return printer_; }
  // The public part of the settings the printer holds for the dialog; empty when they could not
  // be read.
  const std::optional<platform::DevModeFields>& DialogStart() const { return start_; }

  // Takes what the dialog chose on a printer (UTF-8; the channel's or another) into the channel:
  // that printer's current settings with the choices put in. False, leaving the channel as it
  // was, when its settings cannot be read (104).
  bool Take(const std::string& printer, const platform::PrintChoices& choices,
            PrintChannel& channel);
  // The choices the last Take could not put into the settings (PrintChoices.h).
  const std::vector<std::string>& ChoicesNotTaken() const { return notTaken_; }

  // Puts the printer's own settings back when they were replaced (101, 102, 103, 104 when that
  // fails) and makes the remembered printer the default again. Runs once.
  void Finish();

  // The setup error codes in the order they arose.
  const std::vector<int32_t>& SetupErrors() const { return errors_; }

 private:
  void PutBackPrinterSettings();
  void RestoreDefaultPrinter();

  C_Kernel& kernel_;
  std::string printer_;
  std::string previousDefault_;
  bool defaultChanged_ = false;
  bool dialogAllowed_ = false;
  std::vector<uint8_t> kept_;  // the printer's own settings while the channel's are in it
  std::optional<platform::DevModeFields> start_;
  std::vector<std::string> notTaken_;
  std::vector<int32_t> errors_;
  bool finished_ = false;
};
