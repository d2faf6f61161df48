#pragma once
// The message sink that the entry installs as the kernel's LogCallback: it writes to the log file
// and, with a window, to the log view and the status bar.
#include "kernel/Kernel.h"

// Display form of a message in the log view: the text itself when it has one character, else
// "mm.dd. hh:nn  " and the text; the text made safe as in the log file (LogSafeText).
std::u16string LogViewLine(const std::u16string& text);

LogCallbackFn MakeLogCallback(C_Kernel& kernel);
