// A scanning process of its own, to be killed: a kernel in the service role on the application
// directory given, scanning as the settings and channel files there say until it is killed.
// Its messages go to standard output, one per line.
#include <cstdio>
#include <memory>
#include <string>

#include "app/ServiceWiring.h"
#include "kernel/Kernel.h"
#include "platform/Text.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s APPDIR/\n", argv[0]);
    return 2;
  }
  auto service = std::make_unique<C_KNTService>("Spoolwatcher", nullptr, nullptr, false);
  auto kernel = std::make_unique<C_Kernel>(argv[1]);
  ServiceForKernel serviceForKernel(*service);
  kernel->AttachService(&serviceForKernel);
  kernel->SetLogCallback([](const std::u16string& text, int32_t) {
    std::printf("%s\n", platform::Utf16ToUtf8(text).c_str());
    std::fflush(stdout);
  });
  // As started by the service manager: the loop reads both files before its first pass.
  service->ServiceRunning = true;
  kernel->StartScanning();
  kernel->AttachService(nullptr);
  return 0;
}
