#pragma once
// The jobs' work folder, the application directory's "Temp" (C_Kernel::EnsureTempFolder makes it).
class C_Kernel;

// Removes the temporary copies that a kill cut short (their names are the program's own). Only
// when scanning starts: no job of this process runs then.
void RemoveTempLeftovers(const C_Kernel& kernel);
