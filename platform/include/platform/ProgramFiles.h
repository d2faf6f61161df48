#pragma once
// Where the program's read-only files lie. A build tree or a folder laid out by the run script
// holds them all in the application directory; an installed program (<prefix>/bin/spoolwatcher)
// keeps its modules in <prefix>/lib/spoolwatch/ and its data in <prefix>/share/spoolwatch/, while
// its application directory holds only what it writes.
#include <string>

namespace platform {

enum class ProgramFileKind { Module, Data };

// The file name of the program `stem` on this system: the stem itself on Linux, with ".exe" on
// Windows.
std::string ProgramFileName(const std::string& stem);

// The installed folder of that kind for an executable at executablePath (UTF-8), ending with "/";
// empty when the executable does not lie in a "bin" folder.
std::string InstalledFolderOf(const std::string& executablePath, ProgramFileKind kind);

// The installed folder of that kind for the running executable; empty as above.
std::string InstalledFolder(ProgramFileKind kind);

// The program file `name`: appDirectory + name when it exists there, else the installed folder's
// copy when that exists, else appDirectory + name (so that a report names the first place looked).
std::string FindProgramFile(const std::string& appDirectory, const std::string& name,
                            ProgramFileKind kind);

}  // namespace platform
