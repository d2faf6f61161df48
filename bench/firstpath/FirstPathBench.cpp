// Benchmark of the first print path (run by bench/firstpath/run-firstpath.sh, never by ctest).
//
//   firstpath_bench throughput N QUEUE CAPTURE_FOLDER
//     N raw files of 10 KB: first a bare libcups loop submits them to QUEUE and removes them,
//     then a kernel in the service role finds them in one channel folder,
//     prints and removes them. Reports the time until all files are removed and until the
//     queue's backend has written all jobs into CAPTURE_FOLDER, for both, and the ratio.
//   firstpath_bench idle CHANNELS SECONDS
//     the scanning loop with CHANNELS active channels on empty folders for SECONDS; reports the
//     process's CPU time as a share of one core.
#include <cups/cups.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "kernel/Kernel.h"
#include "kernel/SettingsValues.h"
#include "platform/Text.h"
#include "service/NTService.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::size_t CountCaptured(const fs::path& folder) {
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (e.path().extension() == ".data") ++n;
  }
  return n;
}

bool WaitCaptured(const fs::path& folder, std::size_t count, int timeoutSeconds) {
  auto end = Clock::now() + std::chrono::seconds(timeoutSeconds);
  while (CountCaptured(folder) < count) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

void MakeFiles(const fs::path& folder, int n) {
  fs::create_directories(folder);
  std::string data(10 * 1024, '\0');
  for (int i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < data.size(); ++j) data[j] = static_cast<char>((i + j * 13) & 0xFF);
    char name[32];
    std::snprintf(name, sizeof name, "job%05d.prn", i);
    std::ofstream(folder / name, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
  }
}

fs::path MakeTempFolder(const char* tag) {
  fs::path p = fs::temp_directory_path() /
               (std::string("spoolwatch-bench-") + tag + "-" + std::to_string(getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// The bare loop: one destination lookup, then per file one job streamed in 10000-byte writes.
bool BareLoop(const std::string& queue, const fs::path& folder) {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr);
  if (!dest) return false;
  cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
  std::vector<char> buf(10000);
  bool ok = true;
  for (const auto& entry : fs::directory_iterator(folder)) {
    int job = 0;
    if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest, info, &job, "bare", 0, nullptr) !=
            IPP_STATUS_OK ||
        cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest, info, job, "bare", CUPS_FORMAT_RAW, 0,
                              nullptr, 1) != HTTP_STATUS_CONTINUE) {
      ok = false;
      break;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    while (in) {
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      if (in.gcount() > 0) {
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, buf.data(), static_cast<size_t>(in.gcount()));
      }
    }
    if (cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info) != IPP_STATUS_OK) ok = false;
    in.close();
    fs::remove(entry.path());
  }
  cupsFreeDestInfo(info);
  cupsFreeDests(1, dest);
  return ok;
}

struct Service {
  std::unique_ptr<C_KNTService> service;
  std::unique_ptr<C_Kernel> kernel;
  std::thread loop;
  std::atomic<bool> started{false};

  explicit Service(const fs::path& app) {
    service = std::make_unique<C_KNTService>("Spoolwatcher", nullptr, nullptr, false);
    kernel = std::make_unique<C_Kernel>(app.string() + "/");
    kernel->Service = service.get();
    kernel->LogCallback = [this](const std::u16string& text, int32_t) {
      if (text.rfind(u"Print channel scanning started", 0) == 0) started = true;
      if (text.rfind(u"ERROR", 0) == 0)
        std::fprintf(stderr, "%s\n", platform::Utf16ToUtf8(text).c_str());
    };
  }
  void AddChannel(const fs::path& folder, const std::string& printer) {
    C_Kernel& k = *kernel;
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
  }
  // Writes the settings and channel files and starts the loop as the service manager would: the
  // loop reads both files before its first pass.
  void Start() {
    SettingsValues values;
    values.MaxCPUload = 101;
    kernel->SaveSettingsFiles(values, false);
    kernel->ChannelTable.Reset(0);
    kernel->ChannelCount = 0;
    service->ServiceRunning = true;
    loop = std::thread([this] { kernel->StartScanning(); });
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  void Stop() {
    service->StopEvent.Signal();
    loop.join();
  }
};

int Throughput(int n, const std::string& queue, const fs::path& capture) {
  // Bare libcups loop.
  fs::path bareFolder = MakeTempFolder("bare");
  MakeFiles(bareFolder, n);
  std::size_t before = CountCaptured(capture);
  auto t0 = Clock::now();
  if (!BareLoop(queue, bareFolder)) {
    std::fprintf(stderr, "bare loop failed: %s\n", cupsLastErrorString());
    return 1;
  }
  auto t1 = Clock::now();
  if (!WaitCaptured(capture, before + static_cast<std::size_t>(n), 600)) return 1;
  auto t2 = Clock::now();
  double bareSubmit = Seconds(t1 - t0), bareDone = Seconds(t2 - t0);

  // The kernel: files moved into the channel folder at once while the loop runs.
  fs::path app = MakeTempFolder("app");
  fs::path staging = app / "staging";
  fs::path folder = app / "in";
  MakeFiles(staging, n);
  fs::create_directories(folder);
  Service svc(app);
  svc.AddChannel(folder, queue);
  svc.Start();
  before = CountCaptured(capture);
  auto k0 = Clock::now();
  for (const auto& entry : fs::directory_iterator(staging)) {
    fs::rename(entry.path(), folder / entry.path().filename());
  }
  while (!fs::is_empty(folder)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto k1 = Clock::now();
  bool captured = WaitCaptured(capture, before + static_cast<std::size_t>(n), 600);
  auto k2 = Clock::now();
  svc.Stop();
  if (!captured) return 1;
  double kernelRemoved = Seconds(k1 - k0), kernelDone = Seconds(k2 - k0);

  std::printf("files: %d x 10 KB, queue %s\n", n, queue.c_str());
  std::printf("bare libcups loop: submitted and removed %.3f s (%.2f ms/file), captured %.3f s\n",
              bareSubmit, 1000 * bareSubmit / n, bareDone);
  std::printf("kernel (service role): printed and removed %.3f s (%.2f ms/file), captured %.3f s\n",
              kernelRemoved, 1000 * kernelRemoved / n, kernelDone);
  std::printf("ratio printed-and-removed kernel/bare: %.2f\n", kernelRemoved / bareSubmit);
  std::printf("ratio until captured kernel/bare: %.2f\n", kernelDone / bareDone);
  fs::remove_all(bareFolder);
  fs::remove_all(app);
  return 0;
}

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

int Idle(int channels, int seconds) {
  fs::path app = MakeTempFolder("idle");
  Service svc(app);
  for (int i = 0; i < channels; ++i) {
    fs::path folder = app / ("in" + std::to_string(i));
    fs::create_directories(folder);
    svc.AddChannel(folder, "raw");
  }
  svc.Start();
  double c0 = CpuSeconds();
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  double cpu = CpuSeconds() - c0;
  double wall = Seconds(Clock::now() - t0);
  svc.Stop();
  std::printf("idle: %d channels, %.1f s wall, %.3f s CPU = %.3f %% of one core\n", channels, wall,
              cpu, 100 * cpu / wall);
  fs::remove_all(app);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "throughput" && argc == 5) return Throughput(std::atoi(argv[2]), argv[3], argv[4]);
  if (mode == "idle" && argc == 4) return Idle(std::atoi(argv[2]), std::atoi(argv[3]));
  std::fprintf(stderr,
               "usage: firstpath_bench throughput N QUEUE CAPTURE_FOLDER\n"
               "       firstpath_bench idle CHANNELS SECONDS\n");
  return 2;
}
