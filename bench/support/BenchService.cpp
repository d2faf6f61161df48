/*
 * Runs a kernel in the service role for the benchmarks. The constructor wires a service object, a
 * kernel rooted at the app folder and the adapter between them, and turns the kernel's log into
 * the started_ and failed_ flags. Channels go into the kernel's table before Start, which writes
 * the settings, runs the scanning loop on loop_ and waits for it. Stop signals the service's stop
 * event and joins that thread.
 */
#include "BenchService.h"

#include <chrono>
#include <cstdio>

#include "KernelState.h"
#include "platform/Memory.h"
#include "platform/Text.h"

BenchService::BenchService(const std::filesystem::path& app) {
  platform::ReturnLargeBlocksAtOnce();  // as the program does
  service_ = std::make_unique<C_KNTService>("Spoolwatcher", nullptr, nullptr, false);
  kernel_ = std::make_unique<C_Kernel>(app.string() + "/");
  serviceForKernel_ = std::make_unique<ServiceForKernel>(*service_);
  kernel_->AttachService(serviceForKernel_.get());
  kernel_->SetLogCallback([this](const std::u16string& text, int32_t) {
    // rfind at position 0 matches only at the start, so both tests check a prefix. The callback
    // runs on the loop thread, which is why the flags are atomic.
    if (text.rfind(u"Print channel scanning started", 0) == 0) started_ = true;
    if (text.rfind(u"ERROR", 0) == 0) {
      failed_ = true;
      std::fprintf(stderr, "%s\n", platform::Utf16ToUtf8(text).c_str());
    }
  });
}

PrintChannel& BenchService::AddChannel(const std::filesystem::path& folder,
                                       const std::string& printer) {
  KernelState& k = StateOf(*kernel_);
  // Room is made before the count rises, so the new slot is the old ChannelCount.
  k.ChannelTable.EnsureRoomFor(k.ChannelCount + 1);
  PrintChannel& c = k.ChannelTable[static_cast<std::size_t>(k.ChannelCount++)];
  c = PrintChannel::Zero();
  c.InputFolder.Set(platform::Utf8ToUtf16(folder.string()));
  c.PrinterName.Set(platform::Utf8ToUtf16(printer));
  c.Copies.Set(1);
  c.ScanInterval.Set(1);
  c.ScanCountdown.Set(1);
  c.Active = 1;
  c.DeleteAfterPrint = 1;
  c.ActiveFromHour.Set("0");
  c.ActiveToHour.Set("0");
  return c;
}

void BenchService::Start(SettingsValues values) {
  values.MaxCPUload = 101;
  kernel_->SaveSettingsFiles(values, false);
  kernel_->ReplaceChannels({});
  service_->ServiceRunning = true;
  // Start returns only after the log reports that scanning has started; until then the caller
  // polls every 5 ms.
  loop_ = std::thread([this] { kernel_->StartScanning(); });
  while (!started_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void BenchService::Stop() {
  service_->StopEvent.Signal();
  loop_.join();
}
