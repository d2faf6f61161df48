#pragma once
// The jobs' work folder, the application directory's "Temp" (C_Kernel::EnsureTempFolder makes it).
#include <string>

class C_Kernel;

// The folder's path as the system takes it.
std::string TempFolderOf(const C_Kernel& kernel);

// Removes what jobs leave in Temp: the work files of print jobs ("printfile" plus an extension, the
// PDF engines' "pdftemp" pictures), which belong to the job in progress only and stay behind when
// a job failed or the process was killed, and the temporary copies that a kill cut short (their
// names are the program's own). Called when scanning starts and when it stops, when no job of this
// process runs, so a clean stop leaves Temp empty. Sub-folders (such as the copies of sent
// documents) are not touched.
void RemoveTempLeftovers(const C_Kernel& kernel);

// Makes Temp when it is missing and checks that the application folder and Temp are places only
// this program's user (or root) may change: anyone else could plant a link under the name of a
// work file and have it printed, or read the copies of other people's documents. False, with an
// "ERROR" line, when scanning must not start.
bool WorkFoldersArePrivate(C_Kernel& kernel);
