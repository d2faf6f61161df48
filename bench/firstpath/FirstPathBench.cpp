// Benchmark of the first print path (run by bench/firstpath/run-firstpath.sh, never by ctest).
//
//   firstpath_bench throughput N QUEUE CAPTURE_FOLDER [ROUNDS]
//     N raw files of 10 KB: a bare libcups loop submits them to QUEUE and removes them, and a
//     kernel in the service role finds them in one channel folder, prints and removes them; the
//     two take turns for ROUNDS rounds (default 3), each round starting with the other side.
//     Reports the medians of the time until all files are removed and until the queue's backend
//     has written all jobs into CAPTURE_FOLDER, for both, and the ratios.
//   firstpath_bench idle CHANNELS SECONDS
//     the scanning loop with CHANNELS active channels on empty folders for SECONDS; reports the
//     process's CPU time as a share of one core.
#include <cups/cups.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchService.h"
#include "platform/Text.h"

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

struct Timing {
  double submitted;  // the bare loop: all submitted; the kernel: all printed and removed
  double captured;   // all jobs' data at the backend
};

// The bare libcups loop over n files; nullopt when it failed.
std::optional<Timing> BareRound(int n, const std::string& queue, const fs::path& capture) {
  fs::path bareFolder = MakeTempFolder("bare");
  MakeFiles(bareFolder, n);
  std::size_t before = CountCaptured(capture);
  auto t0 = Clock::now();
  if (!BareLoop(queue, bareFolder)) {
    std::fprintf(stderr, "bare loop failed: %s\n", cupsLastErrorString());
    return std::nullopt;
  }
  auto t1 = Clock::now();
  if (!WaitCaptured(capture, before + static_cast<std::size_t>(n), 600)) return std::nullopt;
  auto t2 = Clock::now();
  fs::remove_all(bareFolder);
  return Timing{Seconds(t1 - t0), Seconds(t2 - t0)};
}

// The kernel: n files moved into the channel folder at once while the loop runs.
std::optional<Timing> KernelRound(int n, const std::string& queue, const fs::path& capture) {
  fs::path app = MakeTempFolder("app");
  fs::path staging = app / "staging";
  fs::path folder = app / "in";
  MakeFiles(staging, n);
  fs::create_directories(folder);
  BenchService svc(app);
  svc.AddChannel(folder, queue);
  svc.Start();
  std::size_t before = CountCaptured(capture);
  auto k0 = Clock::now();
  for (const auto& entry : fs::directory_iterator(staging)) {
    fs::rename(entry.path(), folder / entry.path().filename());
  }
  while (!fs::is_empty(folder)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto k1 = Clock::now();
  bool captured = WaitCaptured(capture, before + static_cast<std::size_t>(n), 600);
  auto k2 = Clock::now();
  svc.Stop();
  fs::remove_all(app);
  if (!captured) return std::nullopt;
  return Timing{Seconds(k1 - k0), Seconds(k2 - k0)};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Both sides take turns, the first side changing from round to round, so that neither always
// meets a warm or a cold spooler.
int Throughput(int n, const std::string& queue, const fs::path& capture, int rounds) {
  std::vector<double> bareSubmit, bareDone, kernelRemoved, kernelDone;
  for (int round = 0; round < rounds; ++round) {
    for (int side = 0; side < 2; ++side) {
      const bool bare = (side + round) % 2 == 0;
      std::optional<Timing> t =
          bare ? BareRound(n, queue, capture) : KernelRound(n, queue, capture);
      if (!t) return 1;
      (bare ? bareSubmit : kernelRemoved).push_back(t->submitted);
      (bare ? bareDone : kernelDone).push_back(t->captured);
    }
  }
  const double bs = Median(bareSubmit), bd = Median(bareDone);
  const double kr = Median(kernelRemoved), kd = Median(kernelDone);
  std::printf("files: %d x 10 KB, queue %s, medians of %d alternating rounds\n", n, queue.c_str(),
              rounds);
  std::printf("bare libcups loop: submitted and removed %.3f s (%.2f ms/file), captured %.3f s\n",
              bs, 1000 * bs / n, bd);
  std::printf("kernel (service role): printed and removed %.3f s (%.2f ms/file), captured %.3f s\n",
              kr, 1000 * kr / n, kd);
  std::printf("ratio printed-and-removed kernel/bare: %.2f\n", kr / bs);
  std::printf("ratio until captured kernel/bare: %.2f\n", kd / bd);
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
  BenchService svc(app);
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
  if (mode == "throughput" && (argc == 5 || argc == 6)) {
    return Throughput(std::atoi(argv[2]), argv[3], argv[4], argc == 6 ? std::atoi(argv[5]) : 3);
  }
  if (mode == "idle" && argc == 4) return Idle(std::atoi(argv[2]), std::atoi(argv[3]));
  std::fprintf(stderr,
               "usage: firstpath_bench throughput N QUEUE CAPTURE_FOLDER [ROUNDS]\n"
               "       firstpath_bench idle CHANNELS SECONDS\n");
  return 2;
}
