#pragma once
// The capture of a channel's special driver settings around the print dialog. The dialog opens on
// the channel's printer by name, starting from the channel's settings when they belong to that
// printer's driver; its choices, put into those settings, become the channel's. Nothing on the
// server changes meanwhile (neither the system's default printer nor the printer's defaults), so
// nothing stays changed if the program ends during the dialog. The dialog itself belongs to the
// window.
//
// Errors are collected as the channel tab's setup error codes: 101 the printer cannot be opened
// with full access, 103 the channel's settings differ in size from the printer's, 104 the
// printer's settings cannot be read.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/PrintChannel.h"
#include "kernel/SetupErrors.h"
#include "platform/DevMode.h"
#include "platform/PrintChoices.h"

class C_Kernel;

class DriverCapture {
 public:
  // Opens the printer (UTF-16, as typed; at most 255 characters count) and reads its settings.
  DriverCapture(C_Kernel& kernel, const std::u16string& printerName, const PrintChannel& channel);
  DriverCapture(const DriverCapture&) = delete;
  DriverCapture& operator=(const DriverCapture&) = delete;

  // The printer opened with full access: the dialog may be shown.
  bool DialogAllowed() const { return dialogAllowed_; }
  // The printer's name (UTF-8) as the dialog should open on it.
  const std::string& PrinterName() const { return printer_; }
  // The public part of the settings the dialog starts from: the channel's when they belong to the
  // printer's driver, else the printer's own; empty when they could not be read.
  const std::optional<platform::DevModeFields>& DialogStart() const { return start_; }

  // Takes what the dialog chose on a printer (UTF-8; the channel's or another) into the channel:
  // the settings the dialog started from on the channel's printer, that printer's current ones on
  // another, with the choices put in. False, leaving the channel as it was, when the printer's
  // settings cannot be read (SetupError::SettingsNotReadable).
  bool Take(const std::string& printer, const platform::PrintChoices& choices,
            PrintChannel& channel);
  // The choices the last Take could not put into the settings (PrintChoices.h).
  const std::vector<std::string>& ChoicesNotTaken() const { return notTaken_; }

  // The setup error codes in the order they arose.
  const std::vector<SetupError>& SetupErrors() const { return errors_; }

 private:
  C_Kernel& kernel_;
  std::string printer_;
  std::string printerAsNamed_;  // the spooler's spelling of printer_
  bool dialogAllowed_ = false;
  std::vector<uint8_t> startBlock_;  // the channel's settings when they fit the printer's driver
  std::optional<platform::DevModeFields> start_;
  std::vector<std::string> notTaken_;
  std::vector<SetupError> errors_;
};
