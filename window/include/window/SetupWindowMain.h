#pragma once
// The desktop role's window run: the application object, the setup window on the program-wide
// kernel and service wrapper, and the event loop until the user quits.
class C_Kernel;
class C_KNTService;
namespace platform {
class Lock;
}

// True when the environment names a display (DISPLAY, WAYLAND_DISPLAY) or a Qt platform
// (QT_QPA_PLATFORM); without one Qt would abort the process.
bool DisplayAvailable();

// Runs the setup window until the application ends; returns the process's exit code. Without a
// display it writes an "ERROR" line to the log and to stderr and returns 1. A second start of the
// desktop role knocks at desktopLock: the window comes back, also from the tray.
int RunSetupWindow(C_Kernel& kernel, C_KNTService& service, platform::Lock& desktopLock);
