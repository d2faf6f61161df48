#include "Kernel.h"

// The system check is not built yet.
void C_Kernel::RunSystemCheck() {}
