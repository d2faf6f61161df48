// The kernel's side of the whole-road PDF benchmark (run by run-hqroad-bench.sh, never by ctest).
//
//   hqroad_bench hq|sq QUEUE CAPTURE_FOLDER PDF...
//     A kernel in the service role with one channel (300 dpi, A4) on QUEUE and the HQ or SQ
//     engine; each PDF in turn is renamed into the channel folder once the previous one has
//     reached the queue's backend. One line per PDF:
//       <name> net <s> conversion <s> document <s> backend <s> bytes <n>
//     net: from the job's start (its temporary copy appears) to the job's data complete in
//     CAPTURE_FOLDER; the wait for the next scanning pass is left out. conversion: until the
//     intermediate TIFF holds every page (HQ only; the document is built beside it, page by
//     page); document: until the TIFF is gone again, i.e. the rest of the document is built and
//     uploaded; backend: the rest. bytes: the document the queue received
//     (the queue passes PDF through unchanged, so these are the bytes sent).
#include <sys/resource.h>
#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "BenchService.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

std::vector<fs::path> Captured(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) {
    if (e.path().extension() == ".data") found.push_back(e.path());
  }
  return found;
}

// True when the TIFF holds as many pages as its first page says the document has.
bool HoldsEveryPage(const fs::path& tiffPath) {
  TIFFSetErrorHandler(nullptr);  // a page still being written is no error here
  TIFFSetWarningHandler(nullptr);
  // Read, not mapped: the mapping would count in the memory this process reports.
  TIFF* tiff = TIFFOpen(tiffPath.c_str(), "rm");
  if (!tiff) return false;
  uint16_t number = 0, count = 0;
  const bool numbered = TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &number, &count) == 1;
  const tdir_t pages = TIFFNumberOfDirectories(tiff);
  TIFFClose(tiff);
  return numbered && count > 0 && pages == count;
}

// Waits, polling every pollMs, until the condition holds; false after a timeout.
template <typename Condition>
bool Await(Condition done, Clock::time_point& when, int pollMs = 2, int timeoutSeconds = 900) {
  const auto end = Clock::now() + std::chrono::seconds(timeoutSeconds);
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
  when = Clock::now();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || (std::string(argv[1]) != "hq" && std::string(argv[1]) != "sq")) {
    std::fprintf(stderr, "usage: hqroad_bench hq|sq QUEUE CAPTURE_FOLDER PDF...\n");
    return 2;
  }
  const bool hq = std::string(argv[1]) == "hq";
  const std::string queue = argv[2];
  const fs::path capture = argv[3];
  const fs::path app =
      fs::temp_directory_path() / ("spoolwatch-hqroad-" + std::to_string(getpid()));
  fs::remove_all(app);
  fs::create_directories(app / "in");
  fs::create_directories(app / "staging");
  if (!hq) {
    const char* library = std::getenv("PDFHANDLER_BIN");
    if (!library) {
      std::fprintf(stderr, "the SQ engine needs PDFHANDLER_BIN\n");
      return 2;
    }
    fs::copy_file(library, app / "pdfhandler.bin");
  }
  BenchService svc(app);
  PrintChannel& channel = svc.AddChannel(app / "in", queue);
  channel.PrinterDpiX.Set(300);
  channel.PrinterDpiY.Set(300);
  channel.PageWidthMm.Set(210);
  channel.PageHeightMm.Set(297);
  SettingsValues values;
  values.UseHQengine = hq;
  svc.Start(values);
  int status = 0;
  for (int i = 4; i < argc && status == 0; ++i) {
    const fs::path pdf = argv[i];
    const fs::path staged = app / "staging" / "job.pdf";
    fs::copy_file(pdf, staged, fs::copy_options::overwrite_existing);
    const std::size_t before = Captured(capture).size();
    const fs::path copy = app / "Temp" / "printfile.pdf";
    const fs::path tiff = app / "Temp" / "pdftemp.tif";
    fs::rename(staged, app / "in" / "job.pdf");
    Clock::time_point start, converted, built, done;
    if (!Await([&] { return fs::exists(copy); }, start)) status = 1;
    if (status == 0 && hq) {
      // Counting the pages costs more than a look at the folder: every 10 ms.
      if (!Await([&] { return fs::exists(tiff) || svc.Failed(); }, converted) ||
          !Await([&] { return HoldsEveryPage(tiff) || !fs::exists(tiff) || svc.Failed(); },
                 converted, 10)) {
        status = 1;
      }
      if (!Await([&] { return !fs::exists(tiff); }, built)) status = 1;
    }
    if (status == 0 &&
        !Await([&] { return Captured(capture).size() > before || svc.Failed(); }, done)) {
      status = 1;
    }
    if (svc.Failed()) status = 1;
    if (status != 0) break;
    if (!hq) converted = built = start;
    // This job's capture is the newest one.
    const auto all = Captured(capture);
    fs::path newest;
    for (const fs::path& p : all) {
      if (newest.empty() || fs::last_write_time(p) > fs::last_write_time(newest)) newest = p;
    }
    const std::uintmax_t bytes = newest.empty() ? 0 : fs::file_size(newest);
    std::printf("%s net %.3f conversion %.3f document %.3f backend %.3f bytes %ju\n",
                pdf.filename().c_str(), Seconds(done - start), Seconds(converted - start),
                Seconds(built - converted), Seconds(done - built), bytes);
    std::fflush(stdout);
    // The job is done when its input file is gone.
    Clock::time_point gone;
    if (!Await([&] { return !fs::exists(app / "in" / "job.pdf"); }, gone)) status = 1;
  }
  svc.Stop();
  fs::remove_all(app);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("peak-rss-kb %ld\n", ru.ru_maxrss);
  return status;
}
