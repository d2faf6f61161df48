#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <array>
#include <exception>
#include <filesystem>
#include <vector>

#include "Fixtures.h"
#include "PdfSamples.h"
#include "TempDir.h"
#include "TiffPages.h"
#include "pdf2image/Pdf2Image.h"

namespace fs = std::filesystem;

namespace {

std::string HqLine(const TempDir& dir, const std::string& input, int dpi = 300) {
  return "-d " + std::to_string(dpi) + " -o \"" + (dir.Path() / "Temp").string() +
         "\" --prefix pdftemp --multipage -f tif \"" + input + "\"";
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Pages of three sizes, more pages than render threads: order, size, resolution and content must
// survive the parallel rendering.
TEST(Pdf2Image, WritesEveryPageInOrderIntoOneTiff) {
  TempDir dir;
  fs::create_directory(dir / "Temp");
  const SamplePage a4{595.28, 841.89}, landscape{841.89, 595.28}, a5{419.53, 595.28};
  const std::vector<SamplePage> pages = {a4, landscape, a5, a4, a4, landscape, a5};
  const std::string pdf = (dir / "Temp" / "printfile.PDF").string();
  WriteSamplePdf(pdf, pages);

  EXPECT_EQ(0, Pdf2ImageConvert(HqLine(dir, pdf).c_str(), 0, 0));

  const auto tiff = ReadTiffPages((dir / "Temp" / "pdftemp.tif").string());
  ASSERT_EQ(pages.size(), tiff.size());
  for (std::size_t i = 0; i < tiff.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_NEAR(pages[i].widthPt / 72 * 300, tiff[i].width, 1.0);
    EXPECT_NEAR(pages[i].heightPt / 72 * 300, tiff[i].height, 1.0);
    EXPECT_EQ(300.0f, tiff[i].dpiX);
    EXPECT_EQ(300.0f, tiff[i].dpiY);
    EXPECT_EQ(RESUNIT_INCH, tiff[i].resolutionUnit);
    EXPECT_EQ(8, tiff[i].bitsPerSample);
    EXPECT_EQ(3, tiff[i].samplesPerPixel);
    // One Deflate strip, which the print document can carry as it is.
    EXPECT_EQ(COMPRESSION_ADOBE_DEFLATE, tiff[i].compression);
    EXPECT_EQ(i, tiff[i].pageNumber);
    EXPECT_EQ(pages.size(), tiff[i].pageCount);
    EXPECT_TRUE(tiff[i].allRowsRead);
    EXPECT_TRUE(ColourNear(SamplePageColour(int(i) + 1), tiff[i].centreColour))
        << std::hex << tiff[i].centreColour;
  }
  // Only the input and the result: no temporary file is left beside it.
  EXPECT_EQ((std::vector<std::string>{"pdftemp.tif", "printfile.PDF"}), FilesIn(dir / "Temp"));
}

TEST(Pdf2Image, HonoursTheRequestedResolution) {
  TempDir dir;
  fs::create_directory(dir / "Temp");
  const std::string pdf = (dir / "in.pdf").string();
  WriteSamplePdf(pdf, 1);
  EXPECT_EQ(0, Pdf2ImageConvert(HqLine(dir, pdf, 72).c_str(), 0, 0));
  const auto tiff = ReadTiffPages((dir / "Temp" / "pdftemp.tif").string());
  ASSERT_EQ(1u, tiff.size());
  EXPECT_NEAR(595.28, tiff[0].width, 1.0);
  EXPECT_NEAR(841.89, tiff[0].height, 1.0);
  EXPECT_EQ(72.0f, tiff[0].dpiX);
}

TEST(Pdf2Image, WithoutMultipageWritesOneFilePerPage) {
  TempDir dir;
  const std::string pdf = (dir / "in.pdf").string();
  WriteSamplePdf(pdf, 3);
  const std::string line = "-d 50 -o \"" + dir.Path().string() + "\" --prefix page \"" + pdf + "\"";
  EXPECT_EQ(0, Pdf2ImageConvert(line.c_str(), 0, 0));
  EXPECT_EQ((std::vector<std::string>{"in.pdf", "page1.tif", "page2.tif", "page3.tif"}),
            FilesIn(dir.Path()));
  const auto third = ReadTiffPages((dir / "page3.tif").string());
  ASSERT_EQ(1u, third.size());
  EXPECT_TRUE(ColourNear(SamplePageColour(3), third[0].centreColour));
}

// Whatever goes wrong, the result file does not exist afterwards: not even an older one, which
// would otherwise be printed in place of the document that failed.
TEST(Pdf2Image, FailureLeavesNoFile) {
  TempDir dir;
  fs::create_directory(dir / "Temp");
  const std::string damaged = (dir / "damaged.pdf").string();
  WriteDamagedPdf(damaged);
  const std::string good = (dir / "good.pdf").string();
  WriteSamplePdf(good, 2);
  const std::string stale = (dir / "Temp" / "pdftemp.tif").string();

  const std::string cases[] = {
      HqLine(dir, damaged), HqLine(dir, (dir / "missing.pdf").string()),
      HqLine(dir, (dir / "Temp").string()),  // not a file at all
  };
  for (const auto& line : cases) {
    SCOPED_TRACE(line);
    WriteFileBytes(stale, "an older result");
    EXPECT_NE(0, Pdf2ImageConvert(line.c_str(), 0, 0));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(FilesIn(dir / "Temp").empty());
  }
  // A line that cannot be read or an output folder that does not exist: nothing is written.
  const std::string unclosed = "-d 300 -o \"" + (dir / "Temp").string() + " --multipage \"" + good;
  EXPECT_NE(0, Pdf2ImageConvert(unclosed.c_str(), 0, 0));
  const std::string nowhere = "-d 300 -o \"" + (dir / "nowhere").string() +
                              "\" --prefix pdftemp --multipage -f tif \"" + good + "\"";
  EXPECT_NE(0, Pdf2ImageConvert(nowhere.c_str(), 0, 0));
  EXPECT_TRUE(FilesIn(dir / "Temp").empty());
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  EXPECT_NE(0, Pdf2ImageConvert(nullptr, 0, 0));
}

// Pages are drawn straight onto the white paper unless they blend in a way that needs their own
// transparency group: then the group is kept and the page looks as any viewer shows it.
TEST(Pdf2Image, KeepsThePageGroupWhereBlendingNeedsIt) {
  TempDir dir;
  fs::create_directory(dir / "Temp");
  const std::string pdf = (dir / "blend.pdf").string();
  WriteBlendPdf(pdf);
  ASSERT_EQ(0, Pdf2ImageConvert(HqLine(dir, pdf, 72).c_str(), 0, 0));
  const std::string tiff = (dir / "Temp" / "pdftemp.tif").string();
  EXPECT_EQ(COMPRESSION_ADOBE_DEFLATE, ReadTiffPages(tiff).at(0).compression);
  const BlendSpots spots = PdfBlendSpots();
  EXPECT_TRUE(ColourNear(
      0xFF0000, TiffPixel(tiff, 0, uint32_t(spots.differenceX), uint32_t(spots.differenceY))));
  EXPECT_TRUE(
      ColourNear(0xFF8080, TiffPixel(tiff, 0, uint32_t(spots.halfX), uint32_t(spots.halfY))));
}

// Every page goes to a printer, so text is set in solid dots as a printer's own rasteriser sets
// it: small, large and turned. Screen-style grey edges would only be dithered by the printer, and
// they double the size of a text page.
TEST(Pdf2Image, SetsTextInSolidDots) {
  TempDir dir;
  fs::create_directory(dir / "Temp");
  const std::string pdf = (dir / "text.pdf").string();
  cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 300, 200);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  for (const double size : {6.5, 11.0, 40.0}) {
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, 10, 10 + size * 1.2 + (size > 20 ? 30 : 0));
    cairo_show_text(cr, "Rag&gy");
  }
  cairo_set_font_size(cr, 14);
  cairo_move_to(cr, 200, 60);
  cairo_rotate(cr, 0.4);
  cairo_show_text(cr, "Skewed");
  FinishPdf(surface, cr, pdf);

  ASSERT_EQ(0, Pdf2ImageConvert(HqLine(dir, pdf).c_str(), 0, 0));
  TIFF* tiff = TIFFOpen((dir / "Temp" / "pdftemp.tif").c_str(), "r");
  ASSERT_TRUE(tiff);
  uint32_t width = 0, height = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  std::vector<uint32_t> abgr(std::size_t{width} * height);
  const bool read =
      TIFFReadRGBAImageOriented(tiff, width, height, abgr.data(), ORIENTATION_TOPLEFT, 0);
  TIFFClose(tiff);
  ASSERT_TRUE(read);
  std::size_t black = 0, white = 0;
  for (const uint32_t pixel : abgr) {
    black += (pixel & 0xFFFFFF) == 0;
    white += (pixel & 0xFFFFFF) == 0xFFFFFF;
  }
  EXPECT_GT(black, 15000u) << "the text was not drawn";
  EXPECT_EQ(abgr.size(), black + white) << "text edges in grey";
}

namespace {

// What a follower saw at each report: the pages written and announced, and the pages a reader
// found in the file at that moment.
struct Followed {
  std::string tiff;
  int stopAfter = -1;  // returns 0 once this many pages are written
  std::vector<std::array<int, 3>> reports;
};

int32_t Follow(void* context, int32_t written, int32_t pageCount) {
  auto& followed = *static_cast<Followed*>(context);
  int readable = -1;
  if (written > 0) {
    try {
      readable = 0;
      for (const TiffPage& page : ReadTiffPages(followed.tiff)) readable += page.allRowsRead;
    } catch (const std::exception&) {
      readable = -2;  // the file could not be opened
    }
  }
  followed.reports.push_back({written, pageCount, readable});
  return written == followed.stopAfter ? 0 : 1;
}

}  // namespace

// A followed conversion tells of each page once it is whole in the file under its final name,
// in order, while the later pages are still to come; a follower that says stop ends it, and
// then nothing is left.
TEST(Pdf2Image, AFollowedConversionShowsEachPageWholeAsSoonAsItIsWritten) {
  TempDir dir;
  fs::create_directory(dir / "Temp");
  const std::string pdf = (dir / "five.pdf").string();
  WriteSamplePdf(pdf, 5);
  Followed followed;
  followed.tiff = (dir / "Temp" / "pdftemp.tif").string();

  ASSERT_EQ(0, Pdf2ImageConvertFollowed(HqLine(dir, pdf, 72).c_str(), Follow, &followed));
  const std::vector<std::array<int, 3>> expected = {{0, 5, -1}, {1, 5, 1}, {2, 5, 2},
                                                    {3, 5, 3},  {4, 5, 4}, {5, 5, 5}};
  EXPECT_EQ(expected, followed.reports);
  EXPECT_EQ(5u, ReadTiffPages(followed.tiff).size());

  for (const int stopAfter : {0, 2}) {
    SCOPED_TRACE("stopped after " + std::to_string(stopAfter) + " pages");
    followed.reports.clear();
    followed.stopAfter = stopAfter;
    EXPECT_NE(0, Pdf2ImageConvertFollowed(HqLine(dir, pdf, 72).c_str(), Follow, &followed));
    ASSERT_EQ(std::size_t(stopAfter) + 1, followed.reports.size());
    EXPECT_TRUE(FilesIn(dir / "Temp").empty());
  }
}
