#pragma once
// The check that a job's printer exists before anything is sent to it.
#include <string>

#include "kernel/JobOutcome.h"
#include "platform/Spooler.h"

class C_Kernel;

// Why the spooler failed, to follow a failure line: ": " and the spooler's own words, which say
// when it cannot be reached; a queue that does not accept jobs is named so. Empty when the
// spooler gave no reason.
std::u16string SpoolerErrorReason(const platform::Error& error);

// Opens the printer by name, then looks for the exact name in the printer list; a failure is the
// printer's.
JobOutcome CheckJobPrinter(C_Kernel& kernel, const std::u16string& printerName);
