#pragma once
// What happens to an input file after its job: archived or deleted, with retries, and the
// deletion of the temporary copy.
#include <string>

#include "platform/Clock.h"

class C_Kernel;

// The archive name for a taken name: 17 digits of local date and time down to the millisecond,
// one space, then the file name.
std::u16string StampedArchiveName(const platform::LocalDateTime& now, const std::u16string& name);

// Moves the printed input file into the channel's archive folder; false when it could not be
// moved (a stop request ends the retries without failing). The temporary path is 8-bit text.
bool ArchiveInputFile(C_Kernel& kernel, const std::u16string& inputPath,
                      const std::u16string& fileName, const std::string& tempPath);

// Deletes the printed input file; false when it could not be deleted (a stop request ends the
// retries without failing).
bool DeleteInputFile(C_Kernel& kernel, const std::u16string& inputPath);

// Deletes the temporary copy of a printed file; giving up is only shown by the retry messages.
// pauseMs is the wait between attempts.
void DeleteTemporaryFile(C_Kernel& kernel, const std::string& tempPath, int pauseMs = 1000);

// Deletes the input file of a failed test run, silently, until a stop request.
void DeleteFailedTestFile(C_Kernel& kernel, const std::u16string& inputPath);
