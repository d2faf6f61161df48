// Hostile documents: each is decoded or rendered in the helper process under the document
// limits, fails there with one ERROR line that names it and the limit it went over, stays in its
// folder, and the next file of the folder still prints. A stop ends a long conversion at once.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <poll.h>
#include <sys/inotify.h>
#include <tiffio.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Fixtures.h"
#include "ScanningLoopFixture.h"
#include "TestSpooler.h"

namespace fs = std::filesystem;
using testspooler::ScopedQueue;

namespace {

// A progressive JPEG of a tiny picture whose frame header then claims 45000 x 45000 pixels.
std::string HugeProgressiveJpeg() {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = 16;
  cinfo.image_height = 16;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(16 * 3, 128);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string bytes(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  const auto sof = bytes.find("\xFF\xC2");
  if (sof == std::string::npos) return {};
  for (std::size_t at : {sof + 5, sof + 7}) {  // height, then width
    bytes[at] = static_cast<char>(45000 >> 8);
    bytes[at + 1] = static_cast<char>(45000 & 0xFF);
  }
  return bytes;
}

class BitWriter {
 public:
  void Put(const std::string& bits) {
    for (char bit : bits) {
      current_ = static_cast<unsigned char>((current_ << 1) | (bit == '1'));
      if (++used_ == 8) Flush();
    }
  }
  std::string Bytes() {
    while (used_ != 0) Put("0");
    return bytes_;
  }

 private:
  void Flush() {
    bytes_ += static_cast<char>(current_);
    current_ = 0;
    used_ = 0;
  }
  std::string bytes_;
  unsigned char current_ = 0;
  int used_ = 0;
};

// Raw two-dimensional G3 fax data 16384 pixels wide: a white first line, then lines coded as
// "like the one above" in one bit each.
std::string WideRawG3(int lines) {
  BitWriter out;
  const std::string eol = "000000000001";
  out.Put(eol + "1");
  for (int i = 0; i < 6; ++i) out.Put("000000011111");  // white 2560 (extended make-up)
  out.Put("011010101");                                 // white 1024
  out.Put("00110101");                                  // white 0
  for (int line = 1; line < lines; ++line) out.Put(eol + "0" + "1");  // V0
  return out.Bytes();
}

// A G4 TIFF of rows 30 million pixels wide, each row coded as "like the one above" in one bit.
void WriteWideG4Tiff(const fs::path& path, uint32_t rows) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(nullptr, tiff);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 30'000'000u);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, rows);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
  std::string code(rows / 8, '\xFF');
  code += std::string("\x00\x10\x01\x00\x10\x01", 6);  // EOFB
  TIFFWriteRawStrip(tiff, 0, code.data(), static_cast<tmsize_t>(code.size()));
  TIFFClose(tiff);
}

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

void WriteHostile(const std::string& name, const fs::path& path) {
  if (name == "dag") WriteFileBytes(path, PageTreeDagPdf(30));
  if (name == "jpeg") WriteFileBytes(path, HugeProgressiveJpeg());
  if (name == "g3") WriteFileBytes(path, WideRawG3(12000));
  if (name == "g4") WriteWideG4Tiff(path, 2'000'000);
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
  WriteHostile(c.name, in / c.file);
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
