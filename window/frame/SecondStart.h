#pragma once
// A second start of the desktop role while the window runs (perhaps hidden in the tray) brings the
// window back instead of ending unnoticed: it knocks at the desktop lock, which the window watches.
class TForm1;
namespace platform {
class Lock;
}

// Watches the lock the window's process holds, once a second, for as long as the window lives.
void ShowOnSecondStart(TForm1& form, platform::Lock& desktopLock);
