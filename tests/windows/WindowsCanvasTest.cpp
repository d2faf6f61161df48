// The canvas on a printer device context, printing to the private CUPS daemon's PDF queue through
// Wine's spooler: a document of three pages, each with a picture decoded by the imaging component
// and a note. The driver's output is checked here to arrive as one job; its pages and the
// picture's ink are checked by check-canvas-job.sh, which renders the job this test names in
// canvas-checks.txt of the daemon's folder.
#include <gtest/gtest.h>
#include <windows.h>
// The canvas's own TextOut, not the A/W macro.
#undef TextOut

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "PictureFiles.h"
#include "platform/DevMode.h"
#include "platform/Directory.h"
#include "platform/Files.h"
#include "platform/ImageReader.h"
#include "platform/PrinterCanvas.h"
#include "platform/ScopeExit.h"
#include "platform/Spooler.h"

namespace {

// The daemon's folder as Wine sees the Linux file system (drive Z:) and as Linux sees it.
const std::string kCupsdUnix = SPOOLWATCH_TEST_CUPSD_DIR;
const std::string kCupsd = "Z:" + kCupsdUnix;

// The captured job whose metadata carries the title, waited for until the backend has written
// it; its name without extension, or empty when none arrived within two minutes.
std::string CapturedJobTitled(const std::string& queue, const std::string& title) {
  const std::string folder = kCupsd + "/capture/" + queue;
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < end) {
    if (auto listing = platform::RegularFileListing::Open(folder)) {
      std::string name;
      while (listing->Next(name)) {
        if (!name.ends_with(".meta")) continue;
        const std::string meta = platform::ReadWholeFile(folder + "/" + name).value_or("");
        if (meta.find("title=" + title + "\n") != std::string::npos)
          return name.substr(0, name.size() - 5);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return std::string();
}

// Chooses the daemon's PDF queue for the printer object.
void ChoosePdfQueue(platform::CanvasPrinter& printer) {
  const std::vector<std::string>& printers = printer.Printers();
  const auto pdf = std::find(printers.begin(), printers.end(), "pdf");
  ASSERT_NE(pdf, printers.end());
  printer.SetPrinterIndex(static_cast<int>(pdf - printers.begin()));
}

// Asks check-canvas-job.sh to render the job: its page count, the picture's area in fractions
// of the printable area, and the pages' orientation.
void AskRendererToCheck(const std::string& job, int pages, const std::string& area,
                        const char* orientation) {
  const std::string checks = kCupsd + "/canvas-checks.txt";
  std::string lines = platform::ReadWholeFile(checks).value_or("");
  lines += kCupsdUnix + "/capture/pdf/" + job + ".data " + std::to_string(pages) + " " + area +
           " " + orientation + "\n";
  ASSERT_TRUE(platform::WriteFileReplacing(checks, lines.data(), lines.size()));
}

}  // namespace

TEST(WindowsCanvas, ThreePagesWithPictureAndNoteArriveAsOneJob) {
  auto spooler = platform::MakeSystemSpooler();
  ASSERT_TRUE(spooler);
  platform::CanvasPrinter printer([&spooler] { return spooler.get(); });
  ChoosePdfQueue(printer);
  if (HasFatalFailure()) return;

  auto queue = spooler->OpenPrinter("pdf", platform::PrinterAccess::Normal);
  ASSERT_TRUE(queue) << queue.error().text;
  const platform::Result<platform::DeviceMetrics> metrics = (*queue)->Metrics();
  ASSERT_TRUE(metrics) << metrics.error().text;
  // The page in dots at the canvas's own 150 dpi, which the device's pixels are scaled from.
  const int dpi = 150;
  const int width = static_cast<int>(metrics->printableWidthMm / 25.4 * dpi);
  const int height = static_cast<int>(metrics->printableHeightMm / 25.4 * dpi);
  printer.SetPageSize(width, height, dpi, dpi);

  // Text measures in dots before a document begins: a 10-point line is about 21 dots high.
  platform::Canvas& canvas = printer.Canvas();
  canvas.Font = {"Arial", 10};
  EXPECT_GT(canvas.TextHeight("Spoolwatch"), 14);
  EXPECT_LT(canvas.TextHeight("Spoolwatch"), 40);
  EXPECT_GT(canvas.TextWidth("MMMMMMMMMM"), canvas.TextWidth("iiiiiiiiii"));

  // Three pages of a TIFF, decoded by the imaging component: dark blocks on white.
  const std::string tiff = winpictures::TiffBytes(
      {{fixtures::MakePicture(
            64, 48, [](int x, int y) { return (x / 8 + y / 8) % 2 ? 0x202020u : 0x800000u; }),
        200, 200, 2},
       {fixtures::MakePicture(48, 64, [](int, int) { return 0x000080u; }), 200, 200, 2},
       {fixtures::MakePicture(32, 32, [](int x, int) { return x < 16 ? 0u : 0x008000u; }), 0, 0,
        2}});
  const std::string path = kCupsd + "/canvas-pages.tif";
  ASSERT_TRUE(platform::WriteFileReplacing(path, tiff.data(), tiff.size()));
  platform::Bitmap picture;
  platform::ImageReader reader;
  reader.AttachedBitmap(&picture);

  printer.Title = "Spoolwatcher Bitmap-Printout " + std::to_string(GetTickCount64());
  ASSERT_TRUE(printer.BeginDoc());
  EXPECT_TRUE(printer.Printing());
  EXPECT_GT(printer.LastJobId(), 0);
  // During the document text measures on the device and gives dots again.
  EXPECT_GT(canvas.TextHeight("Spoolwatch"), 14);
  EXPECT_LT(canvas.TextHeight("Spoolwatch"), 40);
  // The picture fills the page's upper half (the left 60 % of its width); the note sits below.
  const platform::Rect area{width / 10, height / 10, width * 7 / 10, height / 2};
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    reader.Params.ImageIndex = page;
    const platform::Result<int> pages = reader.LoadFromFileTIFF(path);
    ASSERT_TRUE(pages) << pages.error().text;
    if (page > 0) {
      const platform::Result<void> next = printer.NewPage();
      ASSERT_TRUE(next) << next.error().text;
    }
    canvas.CopyMode = platform::CanvasCopyMode::SrcCopy;
    canvas.StretchDraw(area, picture);
    canvas.TextOut(width / 10, height * 6 / 10,
                   "Spoolwatch note, page " + std::to_string(page + 1));
    // A watermark's way: the picture darkening what lies under it.
    canvas.CopyMode = platform::CanvasCopyMode::SrcAnd;
    canvas.CopyRect(platform::Rect{width / 10, height * 7 / 10, width / 2, height * 8 / 10},
                    picture, platform::Rect{0, 0, picture.Width() / 2, picture.Height()});
  }
  const platform::Result<void> ended = printer.EndDoc();
  ASSERT_TRUE(ended) << ended.error().text;
  EXPECT_FALSE(printer.Printing());

  const std::string job = CapturedJobTitled("pdf", printer.Title);
  ASSERT_FALSE(job.empty()) << "no job titled " << printer.Title << " was captured";
  const std::string data =
      platform::ReadWholeFile(kCupsd + "/capture/pdf/" + job + ".data").value_or("");
  EXPECT_EQ(data.rfind("%PDF-", 0), 0u) << "the queue makes PDF of what the driver wrote";
  AskRendererToCheck(job, 3, "0.1 0.1 0.7 0.5", "portrait");
}

// The device context is made with the printer's own settings (the channel's, once written into
// the printer): its copies reach the job; the document's orientation is its own.
TEST(WindowsCanvas, TheDocumentTakesThePrintersSettingsAndItsOwnOrientation) {
  auto spooler = platform::MakeSystemSpooler();
  ASSERT_TRUE(spooler);
  auto queue = spooler->OpenPrinter("pdf", platform::PrinterAccess::Full);
  ASSERT_TRUE(queue) << queue.error().text;
  const platform::Result<std::vector<uint8_t>> original =
      (*queue)->ReadSettings(platform::SettingsForm::Wide);
  ASSERT_TRUE(original) << original.error().text;
  std::optional<platform::DevModeFields> fields =
      platform::ReadDevMode(*original, platform::SettingsForm::Wide);
  ASSERT_TRUE(fields);
  const platform::Result<platform::DeviceMetrics> metrics = (*queue)->Metrics();
  ASSERT_TRUE(metrics) << metrics.error().text;
  fields->copies = 2;
  fields->orientation = platform::kDmOrientPortrait;
  fields->fields |= platform::kDmCopies | platform::kDmOrientation;
  std::vector<uint8_t> twoCopies = *original;
  platform::WriteDevMode(*fields, platform::SettingsForm::Wide, twoCopies);
  ASSERT_TRUE((*queue)->WriteSettings(twoCopies, platform::SettingsForm::Wide));
  platform::ScopeExit restore(
      [&] { EXPECT_TRUE((*queue)->WriteSettings(*original, platform::SettingsForm::Wide)); });

  platform::CanvasPrinter printer([&spooler] { return spooler.get(); });
  ChoosePdfQueue(printer);
  if (HasFatalFailure()) return;
  const int dpi = 100;
  const int width = static_cast<int>(metrics->printableHeightMm / 25.4 * dpi);
  const int height = static_cast<int>(metrics->printableWidthMm / 25.4 * dpi);
  printer.SetPageSize(width, height, dpi, dpi);
  printer.Orientation = platform::PrinterOrientation::poLandscape;
  printer.Title = "Spoolwatcher Bitmap-Printout landscape " + std::to_string(GetTickCount64());
  platform::Bitmap picture;
  ASSERT_TRUE(picture.Resize(20, 10, 0x303030));
  ASSERT_TRUE(printer.BeginDoc());
  printer.Canvas().StretchDraw(
      platform::Rect{width / 10, height / 10, width * 4 / 10, height * 6 / 10}, picture);
  const platform::Result<void> ended = printer.EndDoc();
  ASSERT_TRUE(ended) << ended.error().text;

  const std::string job = CapturedJobTitled("pdf", printer.Title);
  ASSERT_FALSE(job.empty()) << "no job titled " << printer.Title << " was captured";
  const std::string meta =
      platform::ReadWholeFile(kCupsd + "/capture/pdf/" + job + ".meta").value_or("");
  EXPECT_NE(meta.find("copies=2\n"), std::string::npos) << meta;
  AskRendererToCheck(job, 1, "0.1 0.1 0.4 0.6", "landscape");
}

TEST(WindowsCanvas, RefusesWhatCannotPrintAndAbortsCleanly) {
  auto spooler = platform::MakeSystemSpooler();
  ASSERT_TRUE(spooler);
  platform::CanvasPrinter printer([&spooler] { return spooler.get(); });
  // No printer chosen, then no page.
  platform::Result<void> begun = printer.BeginDoc();
  ASSERT_FALSE(begun);
  EXPECT_EQ(begun.error().text, "no printer is chosen for the print document");
  const std::vector<std::string>& printers = printer.Printers();
  const auto pdf = std::find(printers.begin(), printers.end(), "pdf");
  ASSERT_NE(pdf, printers.end());
  printer.SetPrinterIndex(static_cast<int>(pdf - printers.begin()));
  begun = printer.BeginDoc();
  ASSERT_FALSE(begun);
  EXPECT_NE(begun.error().text.find("cannot be printed"), std::string::npos) << begun.error().text;

  // Drawing without a document fails at the next step; a damaged picture cancels the document.
  printer.SetPageSize(1200, 1700, 150, 150);
  printer.Canvas().TextOut(10, 10, "nothing");
  EXPECT_FALSE(printer.NewPage());
  ASSERT_TRUE(printer.BeginDoc());
  platform::Bitmap damaged;
  platform::EncodedImage flate;
  flate.mimeType = platform::kFlateImage;
  flate.samples = 1;
  flate.data = std::make_shared<const std::string>("not deflate data");
  ASSERT_TRUE(damaged.SetUndecoded(8, 8, flate));
  printer.Canvas().StretchDraw(platform::Rect{0, 0, 100, 100}, damaged);
  const platform::Result<void> failed = printer.EndDoc();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text.rfind("TIFF file", 0), 0u) << failed.error().text;
  EXPECT_FALSE(printer.Printing());

  // Abort ends a document at once and leaves the printer ready for the next.
  ASSERT_TRUE(printer.BeginDoc());
  printer.Abort();
  EXPECT_FALSE(printer.Printing());
  ASSERT_TRUE(printer.BeginDoc());
  printer.Abort();
}
