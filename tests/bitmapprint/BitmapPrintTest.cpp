// Bitmap printing end to end: a kernel prints graphic files to the private CUPS daemon's PDF
// queue; the captured PDF is read back with poppler's tools.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <limits>

#include "ImageWriters.h"
#include "KernelState.h"
#include "PdfProbe.h"
#include "TempDir.h"
#include "TestSpooler.h"
#include "kernel/Kernel.h"
#include "platform/Bitmap.h"
#include "platform/ImageReader.h"
#include "platform/Path.h"
#include "platform/PrinterCanvas.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

namespace {

using fixtures::Picture;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

Picture Solid(int w, int h, uint32_t colour) {
  return fixtures::MakePicture(w, h, [colour](int, int) { return colour; });
}

bool Near(uint32_t a, uint32_t b, int tolerance = 40) {
  for (int shift : {0, 8, 16}) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

class BitmapPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    queue = std::make_unique<testspooler::ScopedQueue>(testspooler::ScopedQueue::Kind::Pdf);
    ASSERT_TRUE(queue->Created());
    kernel = std::make_unique<C_Kernel>(dir.AppDirectory());
    kernel->SetLogCallback([this](const std::u16string& text, int32_t) {
      messages.push_back(text);
      if (onMessage) onMessage(text);
    });
    kernel->AttachWatermarkBitmap(&watermark);
    // As job processing does: the channel's printer becomes the printer object's printer.
    ASSERT_NO_FATAL_FAILURE(ChoosePrinter(queue->Name()));

    PrintChannel& ch = StateOf(*kernel).CurrentChannel;
    ch.PrinterDpiX.Set(300);
    ch.PrinterDpiY.Set(300);
    ch.PageWidthMm.Set(210);
    ch.PageHeightMm.Set(297);
    ch.BorderDots.Set(0);
    ch.TextNotePosition = 'A';
    ch.Copies.Set(1);
    StateOf(*kernel).JobPage = StateOf(*kernel).JobPageCount = 1;
  }

  // Makes the spooler's printer of that name the printer object's printer.
  void ChoosePrinter(const std::string& name) {
    const std::vector<std::string>& names = kernel->Printer().Printers();
    auto it = std::find(names.begin(), names.end(), name);
    ASSERT_NE(it, names.end());
    kernel->Printer().SetPrinterIndex(static_cast<int>(it - names.begin()));
  }

  // Prints a file as job processing would and returns the captured PDF's path.
  std::filesystem::path PrintAndCapture(const std::filesystem::path& file, int copies) {
    StateOf(*kernel).JobPage = StateOf(*kernel).JobPageCount = 1;
    EXPECT_FALSE(
        kernel->PrintBitmapFile(platform::Path(file.string()), copies, file.filename().u16string())
            .Failed());
    EXPECT_FALSE(StateOf(*kernel).DocumentOpen);
    EXPECT_FALSE(kernel->Printer().Printing());
    std::vector<testspooler::CapturedJob> jobs = testspooler::WaitForJobs(queue->Name(), 1);
    EXPECT_EQ(jobs.size(), 1u);
    if (jobs.empty()) return {};
    EXPECT_EQ(jobs[0].meta["title"], "Spoolwatcher Bitmap-Printout");
    std::filesystem::path pdf = dir / ("job" + std::to_string(jobs[0].id) + ".pdf");
    fixtures::WriteFile(pdf, jobs[0].data);
    return pdf;
  }

  TempDir dir;
  std::unique_ptr<testspooler::ScopedQueue> queue;
  std::unique_ptr<C_Kernel> kernel;
  platform::Bitmap watermark;
  std::vector<std::u16string> messages;
  std::function<void(const std::u16string&)> onMessage;
};

TEST_F(BitmapPrintTest, MultiPageTiffCopiesAreCollatedInOneDocument) {
  // Three pages told apart by colour, each with a resolution of its own (the first one counts).
  std::filesystem::path file = dir / "three.tif";
  fixtures::WriteTiff(file,
                      {{Solid(300, 400, kRed), COMPRESSION_LZW, false, false, 100, 100},
                       {Solid(300, 400, kGreen), COMPRESSION_LZW, false, false, 200, 50},
                       {Solid(300, 400, kBlue), COMPRESSION_ADOBE_DEFLATE, false, true, 300, 300}});
  StateOf(*kernel).CurrentChannel.TextNote.Set(u"Page <P> of <A>");
  std::filesystem::path pdf = PrintAndCapture(file, 2);
  ASSERT_EQ(pdfprobe::PageCount(pdf), 6);
  const uint32_t colours[] = {kRed, kGreen, kBlue};
  for (int page = 1; page <= 6; ++page) {
    SCOPED_TRACE(page);
    int inFile = (page - 1) % 3 + 1;
    EXPECT_NE(pdfprobe::PageText(pdf, page).find("Page " + std::to_string(inFile) + " of 3"),
              std::string::npos);
    // At 100 dpi on a 300-dpi channel each page is 900 x 1200 dots (3 x 4 inches, the first
    // page's factors for all): (75, 100) at 50 dpi lies inside, (160, 100) right of it.
    pdfprobe::Raster r = pdfprobe::Render(pdf, page, 50);
    EXPECT_TRUE(Near(r.At(75, 100), colours[inFile - 1])) << std::hex << r.At(75, 100);
    EXPECT_TRUE(Near(r.At(145, 195), colours[inFile - 1])) << std::hex << r.At(145, 195);
    EXPECT_TRUE(Near(r.At(160, 100), 0xFFFFFF)) << std::hex << r.At(160, 100);
  }
}

TEST_F(BitmapPrintTest, ImageInTargetRectangleAndNoteAtItsPlace) {
  // 600 x 300 pixels at one pixel a dot: a landscape page 3507 x 2480 dots; with a border of 150
  // the picture covers (150, 150)-(750, 450). The note goes bottom left: x = border,
  // y = page height - 2 x text height.
  std::filesystem::path file = dir / "wide.bmp";
  fixtures::WriteFile(file, fixtures::BmpBytes(Solid(600, 300, kBlue), fixtures::BmpKind::k24Bit));
  PrintChannel& ch = StateOf(*kernel).CurrentChannel;
  ch.BorderDots.Set(150);
  ch.TextNote.Set(u"NOTE <N>");
  ch.TextNotePosition = 'D';
  std::filesystem::path pdf = PrintAndCapture(file, 1);
  ASSERT_EQ(pdfprobe::PageCount(pdf), 1);
  EXPECT_NE(pdfprobe::PageText(pdf, 1).find("NOTE wide.bmp"), std::string::npos);
  // Rendered at 100 dpi: a third of the dots.
  pdfprobe::Raster r = pdfprobe::Render(pdf, 1, 100);
  ASSERT_GT(r.width, r.height) << "landscape page";
  EXPECT_TRUE(Near(r.At(50 + 2, 50 + 2), kBlue));
  EXPECT_TRUE(Near(r.At(250 - 3, 150 - 3), kBlue));
  EXPECT_TRUE(Near(r.At(250 + 3, 100), 0xFFFFFF)) << "right of the picture";
  EXPECT_TRUE(Near(r.At(50 - 3, 100), 0xFFFFFF)) << "in the border";
  // 10 pt text is about 42 dots high at 300 dpi, 14 pixels here; the note's cell starts
  // 2 text heights above the bottom.
  int bottom = r.height;
  EXPECT_GT(r.DarkPixels(50, bottom - 30, 150, bottom - 12), 20) << "the note's letters";
  EXPECT_EQ(r.DarkPixels(0, bottom - 30, 48, bottom), 0) << "nothing left of the border";
  EXPECT_EQ(r.DarkPixels(50, bottom - 10, 300, bottom), 0) << "one text height free below";
}

TEST_F(BitmapPrintTest, WatermarkDarkensWhereDarkClippedToTheBorderedPage) {
  // A watermark far larger than the page: left half dark grey, right half white.
  std::filesystem::path app = dir.Path();
  fixtures::WriteFile(
      app / "Watermark.bmp",
      fixtures::BmpBytes(
          fixtures::MakePicture(4000, 4000,
                                [](int x, int) { return x < 2000 ? 0x404040u : 0xFFFFFFu; }),
          fixtures::BmpKind::k24Bit));
  kernel->LoadWatermark();
  ASSERT_EQ(watermark.Width(), 4000);
  EXPECT_EQ(messages.back(), u"Watermark / Background bitmap graphics loaded");

  // A yellow picture over the whole bordered page width at its top.
  std::filesystem::path file = dir / "yellow.bmp";
  fixtures::WriteFile(file,
                      fixtures::BmpBytes(Solid(2000, 600, 0xFFFF00), fixtures::BmpKind::k24Bit));
  PrintChannel& ch = StateOf(*kernel).CurrentChannel;
  ch.BorderDots.Set(300);
  ch.ForcePortrait = 1;
  ch.WatermarkEnabled = 1;
  std::filesystem::path pdf = PrintAndCapture(file, 1);
  // Portrait 2480 x 3507 dots; at 30 dpi a tenth: border 30 px, bordered page (30..218, 30..320).
  pdfprobe::Raster r = pdfprobe::Render(pdf, 1, 30);
  EXPECT_TRUE(Near(r.At(10, 40), 0xFFFFFF)) << "border stays white";
  EXPECT_TRUE(Near(r.At(100, 10), 0xFFFFFF)) << "top border stays white";
  EXPECT_TRUE(Near(r.At(240, 300), 0xFFFFFF)) << "right border stays white";
  // The whole watermark is squeezed into the bordered page: its dark half on the left half.
  EXPECT_TRUE(Near(r.At(60, 200), 0x404040)) << "dark watermark on paper";
  EXPECT_TRUE(Near(r.At(60, 50), 0x404000)) << "dark watermark over yellow multiplies";
  EXPECT_TRUE(Near(r.At(180, 50), 0xFFFF00)) << "white watermark leaves the picture";
  EXPECT_TRUE(Near(r.At(180, 200), 0xFFFFFF)) << "white watermark leaves the paper";
}

// A watermark with a side beyond what the canvas can take is drawn at its size on the page.
TEST_F(BitmapPrintTest, OverlongWatermarkIsDrawnInItsPlace) {
  fixtures::WriteFile(
      dir / "Watermark.bmp",
      fixtures::BmpBytes(
          fixtures::MakePicture(40000, 100,
                                [](int x, int) { return x < 20000 ? 0x404040u : 0xFFFFFFu; }),
          fixtures::BmpKind::k24Bit));
  kernel->LoadWatermark();
  ASSERT_EQ(watermark.Width(), 40000);
  const std::filesystem::path file = dir / "white.bmp";
  fixtures::WriteFile(file, fixtures::BmpBytes(Solid(20, 20, 0xFFFFFF), fixtures::BmpKind::k24Bit));
  PrintChannel& ch = StateOf(*kernel).CurrentChannel;
  ch.ForcePortrait = 1;
  ch.WatermarkEnabled = 1;
  ch.WatermarkStretchH = 1;
  ch.WatermarkStretchV = 1;
  const std::filesystem::path pdf = PrintAndCapture(file, 1);
  // Stretched over the portrait page (248 x 351 pixels at 30 dpi): dark on its left half.
  pdfprobe::Raster r = pdfprobe::Render(pdf, 1, 30);
  EXPECT_TRUE(Near(r.At(60, 175), 0x404040)) << "dark half on the left";
  EXPECT_TRUE(Near(r.At(180, 175), 0xFFFFFF)) << "white half on the right";
}

TEST_F(BitmapPrintTest, JpegIsEmbeddedByteForByte) {
  Picture photo = fixtures::MakePicture(1200, 900, [](int x, int y) {
    return static_cast<uint32_t>(((x * 7) & 0xFF) << 16 | ((y * 3) & 0xFF) << 8 | ((x + y) & 0xFF));
  });
  std::string jpeg = fixtures::JpegBytes(photo, 90);
  std::filesystem::path file = dir / "photo.jpg";
  fixtures::WriteFile(file, jpeg);
  std::filesystem::path pdf = PrintAndCapture(file, 1);
  std::string printed = fixtures::ReadFile(pdf);
  EXPECT_NE(printed.find(jpeg), std::string::npos) << "the JPEG's bytes unchanged";
  EXPECT_LT(printed.size(), jpeg.size() + 8 * 1024);
}

TEST_F(BitmapPrintTest, StopRequestEndsTheDocumentAfterThePagesDrawn) {
  std::filesystem::path file = dir / "three.tif";
  Picture page = Solid(200, 300, kGreen);
  fixtures::WriteTiff(file,
                      {{page, COMPRESSION_LZW}, {page, COMPRESSION_LZW}, {page, COMPRESSION_LZW}});
  StateOf(*kernel).DebugMode = true;
  // The scale line is written once a page: a stop arrives while the first page is drawn.
  onMessage = [this](const std::u16string& text) {
    if (text.rfind(u"Bitmap to be printed", 0) == 0) kernel->RequestStop();
  };
  std::filesystem::path pdf = PrintAndCapture(file, 1);
  EXPECT_EQ(pdfprobe::PageCount(pdf), 1);
  EXPECT_EQ(messages.at(0),
            u"Bitmap to be printed with scale factor 1.000000 in portrait orientation");
}

TEST_F(BitmapPrintTest, DamagedFilesFailWithoutLeavingAJob) {
  Picture colour = fixtures::EightColourPattern(300, 200);
  fixtures::WriteTiff(dir / "good.tif", {{colour, COMPRESSION_LZW}});
  std::string tiff = fixtures::ReadFile(dir / "good.tif");
  std::string jpeg = fixtures::JpegBytes(colour);
  std::string gif = fixtures::GifBytes(colour, false);
  std::string bmp = fixtures::BmpBytes(colour, fixtures::BmpKind::k8Bit);
  std::string noise(3000, '\x55');
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"cut.bmp", bmp.substr(0, bmp.size() / 2)},
               {"cut.jpg", jpeg.substr(0, jpeg.size() / 2)},
               {"cut.gif", gif.substr(0, gif.size() / 2)},
               {"cut.tif", tiff.substr(0, tiff.size() / 3)},
               {"noise.g3f", noise}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::WriteFile(dir / c.name, c.bytes);
    const JobOutcome failed =
        kernel->PrintBitmapFile(platform::Path((dir / c.name).string()), 1, u"x");
    EXPECT_TRUE(failed.Failed());
    EXPECT_TRUE(failed.keepFile);
    EXPECT_EQ(failed.text.rfind(u"ERROR Printing x failed: ", 0), 0u)
        << platform::Utf16ToUtf8(failed.text);
    EXPECT_FALSE(StateOf(*kernel).DocumentOpen);
    EXPECT_FALSE(kernel->Printer().Printing());
  }
  EXPECT_TRUE(testspooler::CapturedJobs(queue->Name()).empty());
  EXPECT_TRUE(testspooler::ActiveJobs(queue->Name()).empty());
}

TEST_F(BitmapPrintTest, ErrorAfterTheDocumentBeganCancelsIt) {
  // Page 2's data is destroyed: page 1 is drawn and streaming when page 2 fails to load.
  std::filesystem::path file = dir / "broken.tif";
  Picture page = fixtures::EightColourPattern(400, 300);
  fixtures::WriteTiff(file, {{page, COMPRESSION_LZW}, {page, COMPRESSION_LZW}});
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  ASSERT_NE(tif, nullptr);
  TIFFSetDirectory(tif, 1);
  uint64_t* offsets = nullptr;
  ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets));
  uint64_t first = offsets[0];
  TIFFClose(tif);
  std::string bytes = fixtures::ReadFile(file);
  for (uint64_t i = first; i < first + 200 && i < bytes.size(); ++i) bytes[i] = '\xFF';
  fixtures::WriteFile(file, bytes);

  const JobOutcome failed =
      kernel->PrintBitmapFile(platform::Path(file.string()), 1, u"broken.tif");
  ASSERT_TRUE(failed.Failed()) << "no error raised";
  EXPECT_NE(failed.text.find(u"TIFF file"), std::u16string::npos)
      << platform::Utf16ToUtf8(failed.text);
  EXPECT_FALSE(StateOf(*kernel).DocumentOpen);
  EXPECT_FALSE(kernel->Printer().Printing());
  int job = kernel->Printer().LastJobId();
  ASSERT_GT(job, 0);
  EXPECT_EQ(testspooler::WaitForJobEnd(job), testspooler::kJobCanceled);
  EXPECT_TRUE(testspooler::CapturedJobs(queue->Name()).empty());
  // The printer object is free for the next job.
  fixtures::WriteTiff(dir / "fine.tif", {{page, COMPRESSION_LZW}});
  std::filesystem::path pdf = PrintAndCapture(dir / "fine.tif", 1);
  EXPECT_EQ(pdfprobe::PageCount(pdf), 1);
}

}  // namespace

namespace {

TEST_F(BitmapPrintTest, FaxPagesGoIntoThePdfAsTheirCcittData) {
  // A G4 page and a G3 (2D, LSB first) page at fax resolution; both travel as CCITT data.
  // A band one fax inch high (196 rows) over the left half, and fine hatching above it.
  Picture fax = fixtures::MakePicture(1728, 800, [](int x, int y) {
    bool black = (y >= 196 && y < 392 && x < 864) || (y < 100 && (x / 3 + y) % 5 == 0);
    return black ? 0x000000u : 0xFFFFFFu;
  });
  fixtures::TiffPage g4{fax, COMPRESSION_CCITTFAX4, true, false, 204, 196};
  fixtures::TiffPage g3{fax,
                        COMPRESSION_CCITTFAX3,
                        true,
                        false,
                        204,
                        196,
                        RESUNIT_INCH,
                        GROUP3OPT_2DENCODING,
                        FILLORDER_LSB2MSB};
  std::filesystem::path file = dir / "fax.tif";
  fixtures::WriteTiff(file, {g4, g3});
  std::filesystem::path pdf = PrintAndCapture(file, 1);
  ASSERT_EQ(pdfprobe::PageCount(pdf), 2);
  std::string printed = fixtures::ReadFile(pdf);
  EXPECT_NE(printed.find("/CCITTFaxDecode"), std::string::npos);
  EXPECT_LT(printed.size(), 60u * 1024) << "1-bit fax data, not pixels";
  // At 300 dpi the fax is 2541 x 1224 dots, shrunk by 2480 / 2541 to the page's width: the band
  // covers 0.94 to 1.87 inches down and 4.13 inches across, the picture ends at 3.98 inches.
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    pdfprobe::Raster r = pdfprobe::Render(pdf, page, 20);
    EXPECT_GT(r.DarkPixels(5, 21, 78, 35), 900) << "the band";
    EXPECT_EQ(r.DarkPixels(90, 21, 160, 35), 0) << "right of the band";
    EXPECT_EQ(r.DarkPixels(0, 85, r.width, r.height), 0) << "below the fax";
  }
}

}  // namespace

namespace {

// Through job processing: a picture in the channel folder is printed and removed; a damaged one
// fails with an "ERROR" line naming the file and stays for a later pass.
TEST_F(BitmapPrintTest, JobProcessingPrintsPicturesAndKeepsDamagedOnesOfEachKind) {
  std::filesystem::create_directory(dir / "Temp");
  std::filesystem::create_directory(dir / "in");
  PrintChannel& ch = StateOf(*kernel).CurrentChannel;
  ch.PrinterName.Set(platform::Utf8ToUtf16(queue->Name()));
  kernel->Printer().SetPrinterIndex(-1);  // job processing chooses the printer itself
  auto job = [&](const std::string& name) {
    return kernel->ProcessPrintJob(platform::Path((dir / "in" / name).string()),
                                   ch.PrinterName.Get(), platform::Utf8ToUtf16(name), false);
  };

  std::string gif = fixtures::GifBytes(fixtures::EightColourPattern(120, 80), false);
  fixtures::WriteFile(dir / "in" / "good.gif", gif);
  EXPECT_TRUE(job("good.gif"));
  EXPECT_FALSE(std::filesystem::exists(dir / "in" / "good.gif"));
  EXPECT_EQ(messages.back(), u"File was successfully sent to printer ");
  EXPECT_EQ(testspooler::WaitForJobs(queue->Name(), 1).size(), 1u);

  Picture colour = fixtures::EightColourPattern(120, 80);
  std::string bmp = fixtures::BmpBytes(colour, fixtures::BmpKind::k24Bit);
  std::string jpeg = fixtures::JpegBytes(colour);
  fixtures::WriteTiff(dir / "t.tif", {{colour, COMPRESSION_LZW}});
  std::string tiff = fixtures::ReadFile(dir / "t.tif");
  struct Case {
    const char* name;
    std::string bytes;
    const char16_t* kind;
  } cases[] = {{"bad.gif", gif.substr(0, gif.size() / 2), u"GIF file"},
               {"bad.bmp", bmp.substr(0, bmp.size() / 2), u"Bitmap file"},
               {"bad.jpg", jpeg.substr(0, jpeg.size() / 2), u"JPEG file"},
               {"bad.tif", tiff.substr(0, tiff.size() / 3), u"TIFF file"},
               {"bad.g3n", std::string(2000, '\x33'), u"G3 fax file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::WriteFile(dir / "in" / c.name, c.bytes);
    EXPECT_FALSE(job(c.name));
    EXPECT_TRUE(std::filesystem::exists(dir / "in" / c.name));
    std::u16string expected =
        u"ERROR Printing " + platform::Utf8ToUtf16(c.name) + u" failed: " + c.kind;
    EXPECT_EQ(messages.back().rfind(expected, 0), 0u) << platform::Utf16ToUtf8(messages.back());
  }
  EXPECT_EQ(testspooler::CapturedJobs(queue->Name()).size(), 1u);
  EXPECT_TRUE(testspooler::ActiveJobs(queue->Name()).empty());
}

}  // namespace

namespace {

// A page that comes out as 0 dots is a failed job with a line that says why, never a printed
// one; a picture with a side beyond the canvas's limit prints at the device resolution, and one
// shrunk to a side of less than a dot keeps one dot.
TEST_F(BitmapPrintTest, PagesOfNoDotsFailAndOverlongPicturesPrint) {
  std::filesystem::create_directory(dir / "Temp");
  std::filesystem::create_directory(dir / "in");
  PrintChannel& ch = StateOf(*kernel).CurrentChannel;
  ch.PrinterName.Set(platform::Utf8ToUtf16(queue->Name()));
  kernel->Printer().SetPrinterIndex(-1);
  auto job = [&](const std::string& name) {
    return kernel->ProcessPrintJob(platform::Path((dir / "in" / name).string()),
                                   ch.PrinterName.Get(), platform::Utf8ToUtf16(name), false);
  };
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    const char* name;
    Picture picture;
    float resolution;  // TIFF resolution; 0 writes a BMP
    int32_t dpi, border;
    bool prints;
  } cases[] = {
      {"dpi0.bmp", Solid(60, 40, kBlue), 0, 0, 0, false},
      {"fine.tif", Solid(60, 40, kBlue), 100000, 300, 0, false},
      {"strip.tif", Solid(1'000'000, 1, kBlue), 1, 2400, 0, true},
      {"border.bmp", Solid(60, 40, kBlue), 0, 300, kMax, false},
      {"long.bmp", Solid(40000, 40, kBlue), 0, 300, 0, true},
  };
  std::size_t printed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.resolution > 0) {
      fixtures::WriteTiff(dir / "in" / c.name,
                          {{c.picture, COMPRESSION_LZW, false, false, c.resolution, c.resolution}});
    } else {
      fixtures::WriteFile(dir / "in" / c.name,
                          fixtures::BmpBytes(c.picture, fixtures::BmpKind::k24Bit));
    }
    ch.PrinterDpiX.Set(c.dpi);
    ch.PrinterDpiY.Set(c.dpi);
    ch.BorderDots.Set(c.border);
    EXPECT_EQ(job(c.name), c.prints) << platform::Utf16ToUtf8(messages.back());
    EXPECT_EQ(std::filesystem::exists(dir / "in" / c.name), !c.prints);
    if (!c.prints) {
      const std::u16string expected =
          u"ERROR Printing " + platform::Utf8ToUtf16(c.name) + u" failed: the page comes out as ";
      EXPECT_EQ(messages.back().rfind(expected, 0), 0u) << platform::Utf16ToUtf8(messages.back());
      continue;
    }
    std::vector<testspooler::CapturedJob> jobs = testspooler::WaitForJobs(queue->Name(), ++printed);
    ASSERT_EQ(jobs.size(), printed);
    // One dot high at 2400 dpi: printed, but too thin to measure in a page image.
    if (std::string(c.name) == "strip.tif") continue;
    const std::filesystem::path pdf = dir / (std::string(c.name) + ".pdf");
    fixtures::WriteFile(pdf, jobs.back().data);
    // 40000 x 40 pixels fitted to a landscape A4 page at 300 dpi: a blue strip across the page's
    // width, 3 dots high.
    pdfprobe::Raster r = pdfprobe::Render(pdf, 1, 300);
    ASSERT_GT(r.width, r.height);
    EXPECT_GT(r.DarkPixels(0, 0, r.width, 4, 200), r.width * 3 / 2);
    EXPECT_EQ(r.DarkPixels(0, 8, r.width, r.height, 200), 0);
  }
  EXPECT_EQ(testspooler::CapturedJobs(queue->Name()).size(), printed);
  EXPECT_TRUE(testspooler::ActiveJobs(queue->Name()).empty());
}

}  // namespace

namespace {

// A picture larger than the page needs is decoded at the page's size and still fills the place
// its size in the file gives it, for every kind of file.
TEST_F(BitmapPrintTest, PicturesLargerThanThePageNeedsPrintInTheirPlace) {
  // At 100 dpi an A4 page has at most 1169 dots along a side; 2400 x 1600 pixels fitted to the
  // landscape page fill (0, 0)-(1169, 779): red on the left half, blue on the right.
  PrintChannel& ch = StateOf(*kernel).CurrentChannel;
  ch.PrinterDpiX.Set(100);
  ch.PrinterDpiY.Set(100);
  Picture halves =
      fixtures::MakePicture(2400, 1600, [](int x, int) { return x < 1200 ? kRed : kBlue; });
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"big.jpg", fixtures::JpegBytes(halves)},
               {"big.bmp", fixtures::BmpBytes(halves, fixtures::BmpKind::k24Bit)},
               {"big.gif", fixtures::GifBytes(halves, false)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::WriteFile(dir / c.name, c.bytes);
    testspooler::ScopedQueue own(testspooler::ScopedQueue::Kind::Pdf);
    ASSERT_TRUE(own.Created());
    ASSERT_NO_FATAL_FAILURE(ChoosePrinter(own.Name()));
    ASSERT_FALSE(
        kernel->PrintBitmapFile(platform::Path((dir / c.name).string()), 1, u"big").Failed());
    std::vector<testspooler::CapturedJob> jobs = testspooler::WaitForJobs(own.Name(), 1);
    ASSERT_EQ(jobs.size(), 1u);
    const std::filesystem::path pdf = dir / (std::string(c.name) + ".pdf");
    fixtures::WriteFile(pdf, jobs[0].data);
    pdfprobe::Raster r = pdfprobe::Render(pdf, 1, 100);
    ASSERT_GT(r.width, r.height);
    EXPECT_TRUE(Near(r.At(300, 400), kRed)) << std::hex << r.At(300, 400);
    EXPECT_TRUE(Near(r.At(900, 400), kBlue)) << std::hex << r.At(900, 400);
    EXPECT_TRUE(Near(r.At(600, 790), 0xFFFFFF)) << std::hex << r.At(600, 790);
  }
}

}  // namespace

namespace {

// A JPEG with a comment segment holding `text`: the picture is unchanged, and its bytes pass
// through into the print document as they are.
std::string JpegWithComment(const Picture& picture, const std::string& text) {
  const std::string jpeg = fixtures::JpegBytes(picture);
  const std::size_t length = text.size() + 2;
  std::string segment = "\xFF\xFE";
  segment += static_cast<char>(length >> 8);
  segment += static_cast<char>(length & 0xFF);
  return jpeg.substr(0, 2) + segment + text + jpeg.substr(2);
}

// Picture data embedded as it is never counts as the document's structure: a watermark whose JPEG
// data holds what looks like the start of a cross-reference table (and a whole fake one) after a
// picture whose Flate data was spliced in still prints with the true table, and its bytes are
// untouched.
TEST_F(BitmapPrintTest, PictureDataThatLooksLikeACrossReferenceTableIsNotTakenForIt) {
  const std::string fakeTable =
      "\nxref\n0 1\n0000000000 65535 f \ntrailer\n<< /Size 1 >>\nstartxref\n0\n%%EOF\n";
  struct Case {
    const char* name;
    std::string comment;
  } cases[] = {{"a table's first line only", "\nxref\n"}, {"a whole fake table", fakeTable}};
  const Picture grey = Solid(200, 200, 0x808080);
  // Kept in one Flate strip, the page goes into the document with its own data (spliced).
  fixtures::WriteTiff(dir / "page.tif", {{.picture = Solid(300, 400, kGreen),
                                          .compression = COMPRESSION_ADOBE_DEFLATE,
                                          .oneStrip = true}});
  PrintChannel& ch = StateOf(*kernel).CurrentChannel;
  ch.WatermarkEnabled = 1;
  ch.WatermarkStretchH = 1;
  ch.WatermarkStretchV = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string watermarkJpeg = JpegWithComment(grey, c.comment);
    fixtures::WriteFile(dir.Path() / "Watermark.jpg", watermarkJpeg);
    kernel->LoadWatermark();
    ASSERT_EQ(messages.back(), u"Watermark / Background bitmap graphics loaded");
    testspooler::ScopedQueue own(testspooler::ScopedQueue::Kind::Pdf);
    ASSERT_TRUE(own.Created());
    ASSERT_NO_FATAL_FAILURE(ChoosePrinter(own.Name()));
    ASSERT_FALSE(
        kernel->PrintBitmapFile(platform::Path((dir / "page.tif").string()), 1, u"page.tif")
            .Failed());
    std::vector<testspooler::CapturedJob> jobs = testspooler::WaitForJobs(own.Name(), 1);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string& printed = jobs[0].data;
    EXPECT_NE(printed.find("/FlateDecode"), std::string::npos) << "the page was spliced in";
    EXPECT_NE(printed.find(watermarkJpeg), std::string::npos) << "the watermark's bytes unchanged";
    EXPECT_EQ(pdfprobe::CrossReferenceFault(printed), "");
    // The green picture (one inch by 1.33 at the top left) darkened by the grey watermark that
    // covers the page.
    const std::filesystem::path pdf = dir / "spliced.pdf";
    fixtures::WriteFile(pdf, printed);
    pdfprobe::Raster r = pdfprobe::Render(pdf, 1, 30);
    EXPECT_TRUE(Near(r.At(10, 10), 0x008000)) << std::hex << r.At(10, 10);
    EXPECT_TRUE(Near(r.At(150, 200), 0x808080)) << std::hex << r.At(150, 200);
  }
}

}  // namespace

namespace {

// Drawing returns nothing: a picture whose kept Deflate data turns out damaged when it is drawn
// cancels the document at once, later drawing does nothing, and ending the document says why.
// Drawn as it is, its data is checked before it goes in; drawn over the page (the watermark's
// way), its pixels are decoded then.
TEST_F(BitmapPrintTest, ADrawingThatFailsCancelsTheDocumentAndEndingItSaysWhy) {
  const std::filesystem::path file = dir / "damaged.tif";
  fixtures::WriteTiff(file, {{.picture = fixtures::EightColourPattern(300, 200),
                              .compression = COMPRESSION_ADOBE_DEFLATE,
                              .oneStrip = true}});
  TIFF* tif = TIFFOpen(file.c_str(), "r");
  uint64_t* offsets = nullptr;
  ASSERT_TRUE(tif && TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets));
  const std::size_t strip = static_cast<std::size_t>(offsets[0]);
  TIFFClose(tif);
  std::string bytes = fixtures::ReadFile(file);
  for (std::size_t i = strip + 2; i < strip + 40; ++i)
    bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  fixtures::WriteFile(file, bytes);

  struct Case {
    platform::CanvasCopyMode mode;
    const char* why;
  } cases[] = {{platform::CanvasCopyMode::SrcCopy, "the picture data is damaged"},
               {platform::CanvasCopyMode::SrcAnd, "TIFF file: page data cannot be decoded"}};
  platform::CanvasPrinter& printer = kernel->Printer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    platform::Bitmap picture;
    platform::ImageReader& reader = kernel->ImageReader();
    reader.AttachedBitmap(&picture);
    reader.Params.ImageIndex = 0;
    ASSERT_EQ(reader.LoadFromFileTIFF(file.string()).value_or(-1), 1);
    reader.AttachedBitmap(nullptr);
    ASSERT_FALSE(picture.Decoded());
    printer.SetPageSize(2480, 3508, 300, 300);
    ASSERT_TRUE(printer.BeginDoc().ok());
    const int job = printer.LastJobId();
    printer.Canvas().CopyMode = c.mode;
    printer.Canvas().StretchDraw(platform::Rect{100, 100, 400, 300}, picture);
    printer.Canvas().CopyMode = platform::CanvasCopyMode::SrcCopy;
    EXPECT_FALSE(printer.Printing()) << "the document is cancelled at once";
    printer.Canvas().TextOut(100, 500, "after the failure");
    const platform::Result<void> ended = printer.EndDoc();
    ASSERT_FALSE(ended.ok());
    EXPECT_EQ(ended.error().text.rfind(c.why, 0), 0u) << ended.error().text;
    EXPECT_EQ(testspooler::WaitForJobEnd(job), testspooler::kJobCanceled);
  }
  EXPECT_TRUE(testspooler::CapturedJobs(queue->Name()).empty());
}

}  // namespace
