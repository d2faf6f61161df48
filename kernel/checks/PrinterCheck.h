#pragma once
// The check that a job's printer exists before anything is sent to it.
#include <string>

class C_Kernel;

// Opens the printer by name, then looks for the exact name in the printer list. On failure sets
// JobFailed and JobMessage and returns false.
bool CheckJobPrinter(C_Kernel& kernel, const std::u16string& printerName);
