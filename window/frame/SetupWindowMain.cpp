#include "window/SetupWindowMain.h"

#include <QApplication>
#include <cstdio>
#include <string_view>

#include "frame/SecondStart.h"
#include "frame/TForm1.h"
#include "kernel/Kernel.h"
#include "kernel/Log.h"

namespace {

bool EnvironmentNames(const char* variable) {
  return !qEnvironmentVariableIsEmpty(variable);
}

}  // namespace

bool DisplayAvailable() {
  return EnvironmentNames("DISPLAY") || EnvironmentNames("WAYLAND_DISPLAY") ||
         EnvironmentNames("QT_QPA_PLATFORM");
}

int RunSetupWindow(C_Kernel& kernel, C_KNTService& service, platform::Lock& desktopLock) {
  if (!DisplayAvailable()) {
    constexpr std::string_view kNoDisplay =
        "ERROR The setup window needs a display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
        "start Spoolwatch in a desktop session. The service runs without one.";
    // Without a window the kernel's sink drops desktop messages: write the log directly.
    if (kernel.Log()) kernel.Log()->WriteLine(kNoDisplay);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(kNoDisplay.size()), kNoDisplay.data());
    return 1;
  }
  int argc = 1;
  char name[] = "spoolwatcher";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Spoolwatch"));
  // Hidden in the tray or behind a closed message box, the program goes on: only "Quit" ends it.
  QApplication::setQuitOnLastWindowClosed(false);
  TForm1 form(kernel, service);
  ShowOnSecondStart(form, desktopLock);
  form.show();
  return QApplication::exec();
}
