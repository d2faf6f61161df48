// The HQ engine's pages reach the print document as they were rendered: a page of the document
// sent to the spooler, rendered again, shows exactly the pixels of the TIFF page it came from,
// and grey pages stay grey.
#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FailureText.h"
#include "Fixtures.h"
#include "KernelState.h"
#include "PdfKernel.h"
#include "PdfSamples.h"
#include "QueueAndKernel.h"
#include "TestSpooler.h"
#include "pdf2image/Pdf2Image.h"
#include "pdfrender/PdfDocument.h"
#include "platform/Bitmap.h"
#include "platform/ImageReader.h"
#include "platform/Path.h"
#include "platform/PrinterCanvas.h"
#include "platform/StripChecksum.h"
#include "platform/Text.h"
#include "printing/ConversionProgress.h"

namespace fs = std::filesystem;
using testspooler::ScopedQueue;

namespace {

constexpr double kPageWidthPt = 150;
constexpr double kPageHeightPt = 100;

// Anti-aliased diagonals and circles, without fonts.
void DrawShapes(cairo_t* cr, double r, double g, double b) {
  cairo_set_source_rgb(cr, r, g, b);
  cairo_set_line_width(cr, 0.7);
  for (int i = 0; i < 9; ++i) {
    cairo_move_to(cr, 8 + 9 * i, 8);
    cairo_line_to(cr, 20 + 11 * i, 92);
  }
  cairo_stroke(cr);
  cairo_arc(cr, 120, 50, 17, 0, 6.3);
  cairo_fill(cr);
}

// A pixel of a picture of 40 x 30, colour or neutral grey.
uint32_t PicturePixel(bool colour, int x, int y) {
  const uint32_t v = static_cast<uint32_t>((x * 37 + y * 23) % 256);
  return colour ? (v << 16) | ((255 - v) << 8) | (v * 3 % 256) : 0x010101u * v;
}

// Text in black: a page of only black and white.
void DrawText(cairo_t* cr) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 9);
  cairo_move_to(cr, 10, 20);
  cairo_show_text(cr, "Rag&gy 0123");
  cairo_set_font_size(cr, 24);
  cairo_move_to(cr, 10, 60);
  cairo_show_text(cr, "Qwerty");
}

// Page 1 grey lines and fills; page 2 a colour picture beside red lines; page 3 a grey picture
// beside black lines; page 4 text.
void WritePages(const std::string& path) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kPageWidthPt, kPageHeightPt);
  cairo_t* cr = cairo_create(surface);
  for (int page = 1; page <= 4; ++page) {
    if (page == 4) DrawText(cr);
    if (page == 1) DrawShapes(cr, 0.3, 0.3, 0.3);
    if (page == 2) DrawShapes(cr, 0.9, 0.1, 0.1);
    if (page == 3) DrawShapes(cr, 0, 0, 0);
    if (page == 2 || page == 3) {
      const bool colour = page == 2;
      // Resampled by the renderer: every shade appears.
      PaintPicture(
          cr, 40, 30, [colour](int x, int y) { return PicturePixel(colour, x, y); }, 95, 10, 1.3,
          1.3);
    }
    cairo_show_page(cr);
  }
  FinishPdf(surface, cr, path);
}

struct RgbPage {
  int width = 0;
  int height = 0;
  int samples = 0;
  int bits = 0;
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return rgb.data() + 3 * (std::size_t(y) * width + x); }
};

std::vector<RgbPage> ReadTiff(const std::string& path) {
  std::vector<RgbPage> pages;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return pages;
  do {
    RgbPage page;
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bits = 0;
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    page.width = static_cast<int>(width);
    page.height = static_cast<int>(height);
    page.samples = samples;
    page.bits = bits;
    std::vector<uint32_t> abgr(std::size_t{width} * height);
    if (!TIFFReadRGBAImageOriented(tiff, width, height, abgr.data(), ORIENTATION_TOPLEFT, 0)) break;
    for (uint32_t v : abgr) {
      page.rgb.push_back(static_cast<uint8_t>(TIFFGetR(v)));
      page.rgb.push_back(static_cast<uint8_t>(TIFFGetG(v)));
      page.rgb.push_back(static_cast<uint8_t>(TIFFGetB(v)));
    }
    pages.push_back(std::move(page));
  } while (TIFFReadDirectory(tiff));
  TIFFClose(tiff);
  return pages;
}

// A channel on the queue at 300 dpi on A4, its input folder "in" of the kernel's directory.
PrintChannel ChannelOn(const ScopedQueue& queue, PdfKernel& k) {
  fs::create_directories(k.dir / "in");
  PrintChannel channel = PrintChannel::Zero();
  channel.PrinterName.Set(platform::Utf8ToUtf16(queue.Name()));
  channel.InputFolder.Set(platform::Utf8ToUtf16((k.dir / "in").string()));
  channel.Copies.Set(1);
  channel.DeleteAfterPrint = 1;
  channel.PrinterDpiX.Set(300);
  channel.PrinterDpiY.Set(300);
  channel.PageWidthMm.Set(210);
  channel.PageHeightMm.Set(297);
  return channel;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// An RGB page of 200 x 120 in one Deflate strip; strip is where its data begins in the file.
bool WriteOneStripTiff(const fs::path& file, std::size_t* strip) {
  TIFF* tiff = TIFFOpen(file.c_str(), "w");
  if (!tiff) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 200u);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 120u);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 120u);
  std::vector<uint8_t> pixels(200 * 120 * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31 % 251);
  const bool written =
      TIFFWriteEncodedStrip(tiff, 0, pixels.data(), static_cast<tmsize_t>(pixels.size())) > 0;
  TIFFClose(tiff);
  tiff = TIFFOpen(file.c_str(), "r");
  uint64_t* offsets = nullptr;
  const bool found = tiff && TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets);
  if (found) *strip = static_cast<std::size_t>(offsets[0]);
  if (tiff) TIFFClose(tiff);
  return written && found;
}

}  // namespace

class HqPageFidelity : public QueueAndKernel {
 protected:
  // Writes the test pages as a PDF and converts them as the HQ engine does; false when it fails.
  bool ConvertPages() {
    WritePages(pdf.string());
    fs::create_directory(k.dir / "tiff");
    return Pdf2ImageConvert(HqCommandLine(k.dir / "tiff", pdf).c_str(), 0, 0) == 0;
  }

  const fs::path pdf = k.dir / "pages.pdf";
  const fs::path own = k.dir / "tiff" / "pdftemp.tif";  // the TIFF the engine prints from
};

TEST_F(HqPageFidelity, PrintedPagesShowTheTiffPagesPixelForPixel) {
  // The TIFF the engine prints from, made again by the same conversion.
  ASSERT_TRUE(ConvertPages());
  const std::vector<RgbPage> tiff = ReadTiff(own.string());
  ASSERT_EQ(4u, tiff.size());
  // Grey pages are stored grey, pictures or not; black and white in one bit.
  const int expectedSamples[] = {1, 3, 1, 1};
  const int expectedBits[] = {8, 8, 8, 1};

  // A4 at 300 dpi at natural size: each TIFF page lands on the printed page pixel for pixel.
  PrintChannel channel = ChannelOn(queue, k);
  fs::copy_file(pdf, k.dir / "in" / "pages.pdf");
  channel.NeverScale = 1;
  StateOf(k.kernel).UseHQengine = true;
  StateOf(k.kernel).CurrentChannel = channel;
  ASSERT_TRUE(k.kernel.ProcessPrintJob(platform::Path((k.dir / "in" / "pages.pdf").string()),
                                       channel.PrinterName.Get(), u"pages.pdf", false))
      << platform::Utf16ToUtf8(k.kernel.JobMessage());
  const auto jobs = testspooler::WaitForJobs(queue.Name(), 1);
  ASSERT_EQ(1u, jobs.size());
  const std::string& sent = jobs[0].data;
  // The pages went in with their own compression: three grey (one of them in one bit), the
  // pictures' with differences.
  EXPECT_EQ(3u, Count(sent, "/ColorSpace /DeviceGray"));
  EXPECT_EQ(1u, Count(sent, "/BitsPerComponent 1"));
  EXPECT_EQ(2u, Count(sent, "/Predictor 2"));
  EXPECT_EQ(0u, Count(sent, "/DCTDecode"));

  const fs::path printed = k.dir / "printed.pdf";
  WriteFileBytes(printed, sent);
  std::string error;
  auto document = pdfrender::PdfDocument::Open(printed.string(), "", 4u << 20, &error);
  ASSERT_TRUE(document) << error;
  ASSERT_EQ(4, document->PageCount());
  auto renderer = document->NewRenderer();
  for (int page = 0; page < 4; ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    const RgbPage& want = tiff[static_cast<std::size_t>(page)];
    EXPECT_EQ(expectedSamples[page], want.samples);
    EXPECT_EQ(expectedBits[page], want.bits);
    ASSERT_TRUE(renderer->Render(page, 300)) << renderer->Error();
    ASSERT_GE(renderer->Width(), want.width);
    ASSERT_GE(renderer->Height(), want.height);
    std::size_t differing = 0, coloured = 0;
    for (int y = 0; y < want.height; ++y) {
      const uint8_t* row = renderer->Pixels() + renderer->Stride() * static_cast<std::size_t>(y);
      for (int x = 0; x < want.width; ++x) {
        const uint8_t* got = row + 3 * x;
        differing += !std::equal(got, got + 3, want.At(x, y));
        coloured += got[0] != got[1] || got[1] != got[2];
      }
    }
    EXPECT_EQ(0u, differing);
    EXPECT_EQ(page == 1, coloured > 0);
    if (page == 3) {
      EXPECT_GT(std::count(want.rgb.begin(), want.rgb.end(), 0), 3 * 5000) << "no text";
    }
  }
}

// A page whose compressed data would go into the document as it is, but is damaged: the document
// is cancelled before it is complete, the job fails and the file stays for the next pass.
TEST_F(HqPageFidelity, ADamagedPageIsNeverSentAsItIs) {
  const PrintChannel channel = ChannelOn(queue, k);
  const fs::path file = k.dir / "in" / "scan.tif";
  // A page in one Deflate strip, then a stretch of its strip overwritten.
  std::size_t strip = 0;
  ASSERT_TRUE(WriteOneStripTiff(file, &strip));
  std::string bytes = ReadFileBytes(file);
  for (std::size_t i = strip + 10; i < strip + 200; ++i)
    bytes[i] = static_cast<char>(bytes[i] ^ 0x3C);
  WriteFileBytes(file, bytes);

  StateOf(k.kernel).CurrentChannel = channel;
  EXPECT_FALSE(k.kernel.ProcessPrintJob(platform::Path(file.string()), channel.PrinterName.Get(),
                                        u"scan.tif", false));
  const auto texts = k.messages.Texts();
  EXPECT_NE(texts.end(), std::find_if(texts.begin(), texts.end(), [](const std::string& t) {
              return t.rfind("ERROR", 0) == 0 && t.find("damaged") != std::string::npos;
            }));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(testspooler::CapturedJobs(queue.Name()).empty());
  EXPECT_TRUE(testspooler::ActiveJobs(queue.Name()).empty());
}

// A page's picture is let go once its page is in the document: a document of many photographs
// never holds more than the pages in progress.
TEST_F(HqPageFidelity, APicturesDataIsLetGoOnceItsPageIsWritten) {
  const fs::path file = k.dir / "picture.tif";
  std::size_t strip = 0;
  ASSERT_TRUE(WriteOneStripTiff(file, &strip));
  ASSERT_TRUE(k.ChoosePrinter(queue.Name()));
  platform::CanvasPrinter& printer = k.kernel.Printer();
  printer.SetPageSize(2480, 3508, 300, 300);
  ASSERT_EQ(FailureText(printer.BeginDoc()), "");
  std::weak_ptr<const std::string> firstData;
  // Three pages, a picture on each. Drawing the third waits for the first picture's data check,
  // so after that only the document could still hold the first picture's data.
  for (int page = 0; page < 3; ++page) {
    platform::Bitmap picture;
    k.kernel.ImageReader().AttachedBitmap(&picture);
    k.kernel.ImageReader().Params.ImageIndex = 0;
    ASSERT_EQ(FailureText(k.kernel.ImageReader().LoadFromFileTIFF(file.string())), "");
    k.kernel.ImageReader().AttachedBitmap(nullptr);
    ASSERT_TRUE(picture.Encoded());
    ASSERT_EQ(std::string(platform::kFlateImage), picture.Encoded()->mimeType);
    if (page == 0) firstData = picture.Encoded()->data;
    printer.Canvas().StretchDraw(platform::Rect{100, 100, 300, 220}, picture);
    if (page < 2) {
      ASSERT_EQ(FailureText(printer.NewPage()), "");
    }
  }
  EXPECT_TRUE(firstData.expired()) << "the first page's picture is still held";
  ASSERT_EQ(FailureText(printer.EndDoc()), "");
  const auto jobs = testspooler::WaitForJobs(queue.Name(), 1);
  ASSERT_EQ(1u, jobs.size());
  EXPECT_EQ(3u, Count(jobs[0].data, "/Subtype /Image"));
  EXPECT_EQ(0u, Count(jobs[0].data, "/DCTDecode"));
}

// A page of the HQ engine's own TIFF is known whole by the checksum of its strip, so it goes in
// without being decoded; damaged after it was written, it is refused. A file from elsewhere is
// decoded to be checked whatever its description claims.
TEST_F(HqPageFidelity, OnlyTheEnginesOwnPagesAreTakenAsWholeByTheirChecksum) {
  ASSERT_TRUE(ConvertPages());
  // The second page's strip, a stretch of it changed.
  TIFF* tiff = TIFFOpen(own.c_str(), "r");
  ASSERT_TRUE(tiff && TIFFSetDirectory(tiff, 1));
  uint64_t* offsets = nullptr;
  uint64_t* sizes = nullptr;
  ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) &&
              TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &sizes));
  const std::size_t at = offsets[0] + sizes[0] / 2;
  TIFFClose(tiff);
  std::string bytes = ReadFileBytes(own);
  for (std::size_t i = at; i < at + 16; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  WriteFileBytes(own, bytes);

  PrintChannel channel = ChannelOn(queue, k);
  StateOf(k.kernel).CurrentChannel = channel;
  ASSERT_TRUE(k.ChoosePrinter(queue.Name()));
  ConversionProgress progress;  // the conversion as the print path follows it: done
  progress.PagesWritten(3, 3);
  progress.Finished(true);
  k.StartJob(1);
  const JobOutcome damaged =
      k.kernel.PrintBitmapFile(platform::Path(own.string()), 1, u"pages.pdf", &progress);
  ASSERT_TRUE(damaged.Failed()) << "a damaged page of the engine's own was printed";
  EXPECT_TRUE(damaged.keepFile);
  EXPECT_NE(std::u16string::npos, damaged.text.find(u"does not match its checksum"))
      << platform::Utf16ToUtf8(damaged.text);

  // A one-strip TIFF from elsewhere, damaged, that names the damaged data's checksum.
  const fs::path foreign = k.dir / "in" / "scan.tif";
  std::size_t strip = 0;
  ASSERT_TRUE(WriteOneStripTiff(foreign, &strip));
  bytes = ReadFileBytes(foreign);
  for (std::size_t i = strip + 10; i < strip + 200; ++i)
    bytes[i] = static_cast<char>(bytes[i] ^ 0x3C);
  WriteFileBytes(foreign, bytes);
  tiff = TIFFOpen(foreign.c_str(), "r+");
  ASSERT_TRUE(tiff && TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &sizes));
  const std::string forged = platform::StripChecksumText(bytes.data() + strip, sizes[0]);
  TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, forged.c_str());
  ASSERT_TRUE(TIFFRewriteDirectory(tiff));
  TIFFClose(tiff);
  EXPECT_FALSE(k.kernel.ProcessPrintJob(platform::Path(foreign.string()), channel.PrinterName.Get(),
                                        u"scan.tif", false));
  EXPECT_NE(std::string::npos, platform::Utf16ToUtf8(k.kernel.JobMessage()).find("damaged"));
  EXPECT_TRUE(fs::exists(foreign));
  EXPECT_TRUE(testspooler::CapturedJobs(queue.Name()).empty());
  EXPECT_TRUE(testspooler::ActiveJobs(queue.Name()).empty());
}

// A page of the engine's own left in its file is read when its pixels are needed after all (a
// layout that cannot embed it as it is): the same pixels as the file's, and damage is refused.
TEST_F(HqPageFidelity, AnOwnPageLeftInItsFileDecodesWhenItsPixelsAreNeeded) {
  ASSERT_TRUE(ConvertPages());
  const std::vector<RgbPage> want = ReadTiff(own.string());
  ASSERT_EQ(4u, want.size());

  platform::ImageReader& reader = k.kernel.ImageReader();
  reader.Params.OwnConversion = true;
  platform::Bitmap page;
  reader.AttachedBitmap(&page);
  // The colour page, and the text page in one bit.
  for (const int index : {3, 1}) {
    SCOPED_TRACE("page " + std::to_string(index + 1));
    reader.Params.ImageIndex = index;
    ASSERT_EQ(FailureText(reader.LoadFromFileTIFF(own.string())), "");
    ASSERT_TRUE(page.Encoded());
    EXPECT_FALSE(page.Encoded()->data);  // left in the file
    const RgbPage& file = want[static_cast<std::size_t>(index)];
    std::size_t differing = 0;
    for (int y = 0; y < file.height; ++y) {
      for (int x = 0; x < file.width; ++x) {
        const uint8_t* rgb = file.At(x, y);
        differing += page.Pixel(x, y) != (uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2]);
      }
    }
    EXPECT_EQ(0u, differing);
  }

  // The file changed under the page after it was read: its pixels are refused.
  platform::Bitmap again;
  reader.AttachedBitmap(&again);
  ASSERT_EQ(FailureText(reader.LoadFromFileTIFF(own.string())), "");
  std::string bytes = ReadFileBytes(own);
  const platform::StripInFile& strip = *page.Encoded()->inFile;
  const std::size_t middle = strip.offset + strip.size / 2;
  bytes[middle] = static_cast<char>(bytes[middle] ^ 0x5A);
  WriteFileBytes(own, bytes);
  EXPECT_NE(FailureText(again.Decode()), "");
  reader.AttachedBitmap(nullptr);
}
