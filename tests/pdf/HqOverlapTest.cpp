// The HQ engine's conversion and the print document overlap: a page is in the document on its way
// to the spooler while the next page is still being rendered, and a conversion that fails after
// printing began leaves no document behind.
#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "KernelState.h"
#include "PdfKernel.h"
#include "PdfSamples.h"
#include "PrivateMount.h"
#include "QueueAndKernel.h"
#include "TestSpooler.h"
#include "pdf2image/Pdf2Image.h"
#include "platform/Path.h"
#include "platform/PrinterCanvas.h"
#include "platform/Text.h"
#include "printing/ConversionProgress.h"

namespace fs = std::filesystem;
using testspooler::ScopedQueue;

namespace {

// `count` A4 pages, each covered by a picture of noise: a page's data is megabytes, far more
// than any buffer on the way to the spooler holds.
void WriteNoisePdf(const std::string& path, int count) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.28, 841.89);
  cairo_t* cr = cairo_create(surface);
  uint32_t seed = 12345;
  for (int page = 0; page < count; ++page) {
    const auto noise = [&seed](int, int) {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    PaintPicture(cr, 300, 420, noise, 0, 0, 595.28 / 300, 841.89 / 420);
    cairo_show_page(cr);
  }
  FinishPdf(surface, cr, path);
}

// The first page's one strip, as the file holds it.
std::string FirstStrip(const std::string& tiffPath) {
  TIFF* tiff = TIFFOpen(tiffPath.c_str(), "r");
  if (!tiff) return {};
  uint64_t* offsets = nullptr;
  uint64_t* sizes = nullptr;
  std::string strip;
  if (TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) &&
      TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &sizes)) {
    strip = ReadFileBytes(tiffPath).substr(offsets[0], sizes[0]);
  }
  TIFFClose(tiff);
  return strip;
}

// True when a document the spooler is receiving (cupsd keeps it in a file of its request folder
// until it is complete) holds the whole of `data`.
bool SpoolerReceived(const std::string& data) {
  const fs::path spool = testspooler::CaptureFolder("any").parent_path().parent_path() / "spool";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(spool, ec)) {
    if (!entry.is_regular_file(ec) || entry.file_size(ec) < data.size()) continue;
    if (ReadFileBytes(entry.path()).find(data) != std::string::npos) return true;
  }
  return false;
}

PrintChannel ChannelOn(const ScopedQueue& queue) {
  PrintChannel channel = PrintChannel::Zero();
  channel.PrinterName.Set(platform::Utf8ToUtf16(queue.Name()));
  channel.Copies.Set(1);
  channel.PrinterDpiX.Set(300);
  channel.PrinterDpiY.Set(300);
  channel.PageWidthMm.Set(210);
  channel.PageHeightMm.Set(297);
  channel.NeverScale = 1;
  return channel;
}

// Follows a conversion for the test: holds it after the first page until the spooler has
// received the first page's data (or a minute has passed).
struct HoldAfterFirstPage {
  ConversionProgress* progress = nullptr;
  std::string tiff;
  std::string firstStrip;
  bool receivedWhileHeld = false;
  std::atomic<bool> printingEnded{false};
};

int32_t HoldFirstPage(void* context, int32_t written, int32_t pageCount) {
  auto& hold = *static_cast<HoldAfterFirstPage*>(context);
  const bool goOn = hold.progress->PagesWritten(written, pageCount);
  if (written != 1) return goOn ? 1 : 0;
  hold.firstStrip = FirstStrip(hold.tiff);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end && !hold.printingEnded &&
         !hold.firstStrip.empty()) {
    if ((hold.receivedWhileHeld = SpoolerReceived(hold.firstStrip))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return goOn ? 1 : 0;
}

}  // namespace

class HqOverlap : public QueueAndKernel {};

// The first page reaches the spooler while the conversion is held before its second page: the
// document does not wait for the whole TIFF. All three pages are printed in the end.
TEST_F(HqOverlap, APageReachesTheSpoolerWhileTheNextIsStillToCome) {
  const fs::path pdf = k.dir / "noise.pdf";
  WriteNoisePdf(pdf.string(), 3);
  const std::string tiff = (k.dir / "Temp" / "pdftemp.tif").string();
  const std::string line = HqCommandLine(k.dir / "Temp", pdf);

  ConversionProgress progress;
  HoldAfterFirstPage hold;
  hold.progress = &progress;
  hold.tiff = tiff;
  std::thread conversion([&] {
    progress.Finished(Pdf2ImageConvertFollowed(line.c_str(), HoldFirstPage, &hold) == 0);
  });
  StateOf(k.kernel).CurrentChannel = ChannelOn(queue);
  k.StartJob(1);
  ASSERT_TRUE(k.ChoosePrinter(queue.Name()));
  const JobOutcome printed =
      k.kernel.PrintBitmapFile(platform::Path(tiff), 1, u"noise.pdf", &progress);
  hold.printingEnded = true;
  conversion.join();

  ASSERT_FALSE(printed.Failed()) << platform::Utf16ToUtf8(printed.text);
  ASSERT_GT(hold.firstStrip.size(), 500'000u);
  EXPECT_TRUE(hold.receivedWhileHeld)
      << "the first page did not reach the spooler before the second was written";
  const auto jobs = testspooler::WaitForJobs(queue.Name(), 1);
  ASSERT_EQ(1u, jobs.size());
  EXPECT_EQ(3u, PdfPageCentreColours(jobs[0].data).size());
}

// The conversion fails after the document began (Temp fills up after the first page): the
// document is cancelled, the job fails with the rendering message and the file stays.
TEST_F(HqOverlap, AConversionFailingAfterTheFirstPageLeavesNoDocument) {
  const fs::path pdf = k.dir / "noise.pdf";
  WriteNoisePdf(pdf.string(), 4);
  fs::create_directories(k.dir / "in");
  // Room for the job's copy of the PDF and one and a half pages of the TIFF (the pages' data
  // are alike in size).
  fs::create_directory(k.dir / "probe");
  const std::string line = HqCommandLine(k.dir / "probe", pdf);
  ASSERT_EQ(0, Pdf2ImageConvert(line.c_str(), 0, 0));
  const std::size_t page = FirstStrip((k.dir / "probe" / "pdftemp.tif").string()).size();
  ASSERT_GT(page, 500'000u);
  fs::remove_all(k.dir / "probe");
  const std::uintmax_t room = fs::file_size(pdf) + page * 3 / 2;
  PrivateMount smallTemp =
      PrivateMount::Tmpfs(k.dir / "Temp", "size=" + std::to_string(room / 1024 + 1) + "k");
  if (!smallTemp.Made()) GTEST_SKIP() << smallTemp.Why();
  fs::copy_file(pdf, k.dir / "in" / "noise.pdf");

  PrintChannel channel = ChannelOn(queue);
  channel.InputFolder.Set(platform::Utf8ToUtf16((k.dir / "in").string()));
  channel.DeleteAfterPrint = 1;
  StateOf(k.kernel).UseHQengine = true;
  StateOf(k.kernel).CurrentChannel = channel;
  EXPECT_FALSE(k.kernel.ProcessPrintJob(platform::Path((k.dir / "in" / "noise.pdf").string()),
                                        channel.PrinterName.Get(), u"noise.pdf", false));
  const std::string expected =
      "ERROR PDF-file couldn't be rendered to " + (k.dir / "Temp" / "pdftemp.tif").string();
  EXPECT_EQ(expected, platform::Utf16ToUtf8(k.kernel.JobMessage()).substr(0, expected.size()));
  EXPECT_TRUE(fs::exists(k.dir / "in" / "noise.pdf"));
  // The document had begun, and was cancelled.
  const int job = k.kernel.Printer().LastJobId();
  ASSERT_GT(job, 0) << "the conversion failed before the document began";
  EXPECT_EQ(testspooler::kJobCanceled, testspooler::WaitForJobEnd(job));
  EXPECT_FALSE(fs::exists(k.dir / "Temp" / "pdftemp.tif"));
  EXPECT_TRUE(testspooler::ActiveJobs(queue.Name()).empty());
  EXPECT_TRUE(testspooler::CapturedJobs(queue.Name()).empty());
}
