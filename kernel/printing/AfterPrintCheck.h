#pragma once
// Whether the after-print step of a job can succeed, asked before anything is printed, so that a
// file that could never leave its folder is not printed again at every pass.
#include <string>

#include "platform/Path.h"

class C_Kernel;

// Why the printed input file could not be archived or deleted with the channel's settings
// (CurrentChannel); empty when it can. The cause names the folder and the reason. tempPath is the
// job's temporary file.
std::u16string AfterPrintRefusal(const C_Kernel& kernel, const platform::Path& inputPath,
                                 const std::u16string& fileName, const platform::Path& tempPath);

// Whether an archive destination is the job's temporary file, whatever way either is written
// (links, "..", doubled separators).
bool IsTemporaryFile(const platform::Path& destination, const platform::Path& tempPath);
