#pragma once
// The numbered errors of the channel tab's error panel. The numbers are shown to users.
#include <cstdint>
#include <string>

enum class SetupError : int32_t {
  NoNormalAccess = 100,       // "Printer driver couldn't be accessed"
  NoFullAccess = 101,         // "... couldn't be accessed for setup"
  SettingsNotWritable = 102,  // "Printer driver settings couldn't be modified"
  SizeMismatch = 103,         // "Printer driver size mismatch"
  SettingsNotReadable = 104,  // "Printer driver settings couldn't be achieved"
  PrinterObjectFailed = 105,  // "Application VCL couldn't access the printer"
  NotInPrinterList = 106,     // "Application VCL couldn't find the printer"
  InputFolderMissing = 201,   // "File input folder is no longer available"
};

// The text of a setup error; empty for a number that has none.
std::u16string SetupErrorText(SetupError code);

// The panel's line for a code: the code in decimal, one space and its text.
std::u16string SetupErrorLine(SetupError code);
