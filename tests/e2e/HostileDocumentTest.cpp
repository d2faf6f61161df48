// Hostile documents: each is decoded or rendered in the helper process under the document
// limits, fails there with one ERROR line that names it and the limit it went over, stays in its
// folder, and the next file of the folder still prints. A stop ends a long conversion at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "HostileImages.h"
#include "ScanningLoopFixture.h"
#include "TestSpooler.h"

namespace fs = std::filesystem;
using testspooler::ScopedQueue;

namespace {

// Counts the print files put into a work folder: each attempt to print a file copies it there.
class CopyWatch {
 public:
  explicit CopyWatch(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~CopyWatch() {
    if (fd_ >= 0) close(fd_);
  }
  CopyWatch(const CopyWatch&) = delete;
  CopyWatch& operator=(const CopyWatch&) = delete;
  bool Watching() const { return fd_ >= 0; }
  // The copies made within the time given.
  int CopiesWithin(std::chrono::milliseconds time) {
    int copies = 0;
    const auto end = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < end) {
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      alignas(inotify_event) char buffer[4096];
      const ssize_t got = read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && std::string(event->name).rfind("printfile", 0) == 0) ++copies;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return copies;
  }

 private:
  int fd_;
};

struct HostileCase {
  friend void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.file; }

  const char* name;
  const char* file;
  bool hqEngine;
  int timeLimit;           // seconds; 0 keeps the default
  int memoryLimit;         // MB; 0 keeps the default
  const char* limitNamed;  // the setting the ERROR line names
};

class HostileDocument : public ::testing::TestWithParam<HostileCase> {
 protected:
  void SetUp() override { ASSERT_TRUE(testspooler::Ready()); }

  std::vector<std::string> Errors(RunningKernel& run) const {
    std::vector<std::string> errors;
    for (const auto& text : run.Messages().Texts())
      if (text.rfind("ERROR", 0) == 0) errors.push_back(text);
    return errors;
  }
};

bool WriteHostile(const std::string& name, const fs::path& path) {
  if (name == "dag") WriteFileBytes(path, PageTreeDagPdf(30));
  if (name == "jpeg") WriteFileBytes(path, fixtures::HugeProgressiveJpeg());
  if (name == "g3") WriteFileBytes(path, fixtures::WideRawG3(12000));
  if (name == "g4") return fixtures::WriteWideG4Tiff(path, 2'000'000);
  return true;
}

}  // namespace

TEST_P(HostileDocument, FailsWithinItsLimitAndTheNextFilePrints) {
  const HostileCase& c = GetParam();
  ScopedQueue queue(ScopedQueue::Kind::Raw);
  ASSERT_TRUE(queue.Created());
  RunningKernel run;
  const fs::path in = run.AppDir() / "in";
  fs::create_directory(in);
  run.Settings().UseHQengine = c.hqEngine;
  if (c.timeLimit > 0) run.Settings().MaxDocumentTime = c.timeLimit;
  if (c.memoryLimit > 0) run.Settings().MaxDocumentMemory = c.memoryLimit;
  fs::copy_file(PDFHANDLER_BIN, run.AppDir() / "pdfhandler.bin");
  // A second channel, scanned after the hostile document's: it is not held up.
  const fs::path other = run.AppDir() / "other";
  fs::create_directory(other);
  run.AddChannel({.inputFolder = in.string(), .printer = queue.Name(), .dpi = 300});
  run.AddChannel({.inputFolder = other.string(), .printer = queue.Name(), .dpi = 300});
  ASSERT_TRUE(WriteHostile(c.name, in / c.file));
  const std::string hostileBytes = ReadFileBytes(in / c.file);
  ASSERT_FALSE(hostileBytes.empty());
  WriteFileBytes(other / "next.txt", "the next file\n");

  const auto started = std::chrono::steady_clock::now();
  run.Start();
  ASSERT_TRUE(WaitUntil([&] { return !Errors(run).empty(); }, std::chrono::seconds(120)))
      << ::testing::PrintToString(run.Messages().Texts());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const auto jobs = testspooler::WaitForJobs(queue.Name(), 1);
  const std::vector<std::string> errors = Errors(run);
  // Passes go by: the document is not tried again while it and the limits stay as they are.
  CopyWatch watch(run.AppDir() / "Temp");
  ASSERT_TRUE(watch.Watching());
  EXPECT_EQ(0, watch.CopiesWithin(std::chrono::milliseconds(3000)));
  // Under a raised limit it is.
  run.Stop();
  run.Settings().MaxPages += 1;
  run.Start();
  EXPECT_GT(watch.CopiesWithin(std::chrono::milliseconds(3000)), 0);
  run.Stop();

  ASSERT_EQ(1u, errors.size()) << ::testing::PrintToString(errors);
  std::printf("%s: %s (%.1f s to the ERROR line)\n", c.file, errors[0].c_str(), seconds);
  EXPECT_NE(std::string::npos, errors[0].find(c.file)) << errors[0];
  EXPECT_NE(std::string::npos, errors[0].find(c.limitNamed)) << errors[0];
  // The document stays as it was; the next file went to the printer.
  EXPECT_EQ(hostileBytes, ReadFileBytes(in / c.file));
  ASSERT_EQ(1u, jobs.size());
  EXPECT_EQ("the next file\n", jobs[0].data);
  EXPECT_FALSE(fs::exists(other / "next.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Documents, HostileDocument,
    ::testing::Values(HostileCase{"dag", "dag.pdf", true, 0, 0, "(MaxPages)"},
                      HostileCase{"jpeg", "huge.jpg", false, 0, 0, "(MaxDocumentMemory)"},
                      HostileCase{"g3", "wide.G3F", false, 0, 256, "(MaxDocumentMemory)"},
                      HostileCase{"g4", "wide.tif", false, 5, 0, "(MaxDocumentTime)"}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop while the HQ engine converts a document of endless pages ends the job at once, the
// conversion with it; the file stays in its folder.
TEST(HostileDocumentStop, AStopEndsALongConversionAndKeepsTheFile) {
  ASSERT_TRUE(testspooler::Ready());
  ScopedQueue queue(ScopedQueue::Kind::Raw);
  ASSERT_TRUE(queue.Created());
  RunningKernel run;
  const fs::path in = run.AppDir() / "in";
  fs::create_directory(in);
  run.Settings().UseHQengine = true;
  run.Settings().MaxPages = 1000000;
  run.AddChannel({.inputFolder = in.string(), .printer = queue.Name(), .dpi = 300});
  // 65536 pages, under the page limit: the conversion goes on for minutes.
  WriteFileBytes(in / "dag.pdf", PageTreeDagPdf(16));
  const fs::path tiff = run.AppDir() / "Temp" / "pdftemp.tif";
  run.Start();
  // Converting: the TIFF is there and grows.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(tiff) && fs::file_size(tiff) > 100000; },
                        std::chrono::seconds(60)))
      << ::testing::PrintToString(run.Messages().Texts());
  const auto stopAt = std::chrono::steady_clock::now();
  run.Stop();
  std::printf("the stop took %.2f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - stopAt).count());
  EXPECT_TRUE(fs::exists(in / "dag.pdf"));
  // No helper is left writing the TIFF.
  const auto size = fs::exists(tiff) ? fs::file_size(tiff) : 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(size, fs::exists(tiff) ? fs::file_size(tiff) : 0);
}
