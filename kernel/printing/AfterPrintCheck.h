#pragma once
// Whether the after-print step of a job can succeed, asked before anything is printed, so that a
// file that could never leave its folder is not printed again at every pass.
#include <string>

#include "platform/Path.h"
#include "printing/JobFolders.h"

class C_Kernel;

// Why the printed input file could not be archived or deleted with the channel's settings
// (CurrentChannel); empty when it can. The cause names the folder and the reason. tempPath is the
// job's temporary file. The archive folder is opened into `folders` at the first file that asks.
std::u16string AfterPrintRefusal(const C_Kernel& kernel, JobFolders& folders,
                                 const platform::Path& inputPath, const std::u16string& fileName,
                                 const platform::Path& tempPath);

// The file name a path ends in.
std::string NameOf(const platform::Path& path);

// Whether an archive destination is the job's temporary file, whatever way either is written
// (links, "..", doubled separators).
bool IsTemporaryFile(const platform::Path& destination, const platform::Path& tempPath);
