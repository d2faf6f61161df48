#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <string>
#include <vector>

#include "PdfSamples.h"
#include "TempDir.h"
#include "pdfrender/MultipageTiff.h"
#include "pdfrender/PdfDocument.h"

namespace {

// Page 1 paints only neutral greys (lines, a fill, a grey given as RGB); page 2 is the same with
// one thin red line; page 3 has a grey page with a small grey image. Anti-aliased diagonals give
// every shade of grey.
void WriteGreyPdf(const std::string& path) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 300, 200);
  cairo_t* cr = cairo_create(surface);
  for (int page = 1; page <= 3; ++page) {
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_rectangle(cr, 20, 20, 80, 40);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 1.3);
    for (int i = 0; i < 12; ++i) {
      cairo_move_to(cr, 110 + 13 * i, 20);
      cairo_line_to(cr, 130 + 11 * i, 180);
    }
    cairo_stroke(cr);
    if (page == 2) {
      cairo_set_source_rgb(cr, 1, 0, 0);
      cairo_move_to(cr, 20, 150);
      cairo_line_to(cr, 100, 190);
      cairo_stroke(cr);
    }
    if (page == 3) {
      PaintPicture(
          cr, 4, 4,
          [](int x, int y) { return 0x010101u * static_cast<uint32_t>((y * 4 + x) * 16); }, 30, 120,
          1, 1);
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(surface));
  cairo_surface_destroy(surface);
}

struct Pixels {
  uint32_t width = 0, height = 0;
  uint16_t compression = 0, samples = 0;
  std::vector<uint8_t> rgb;
};

Pixels ReadOnlyPage(const std::string& path) {
  Pixels page;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return page;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &page.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &page.height);
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &page.compression);
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
  std::vector<uint32_t> abgr(std::size_t{page.width} * page.height);
  if (TIFFReadRGBAImageOriented(tiff, page.width, page.height, abgr.data(), ORIENTATION_TOPLEFT,
                                0)) {
    for (uint32_t v : abgr) {
      page.rgb.push_back(static_cast<uint8_t>(TIFFGetR(v)));
      page.rgb.push_back(static_cast<uint8_t>(TIFFGetG(v)));
      page.rgb.push_back(static_cast<uint8_t>(TIFFGetB(v)));
    }
  }
  TIFFClose(tiff);
  return page;
}

}  // namespace

// Pages that paint only neutral greys, and pages whose pixels all come out neutral, are stored
// with one grey sample per pixel; colour is never lost, and every page keeps every shade it was
// rendered with.
TEST(GreyPages, StayGreyAndKeepTheRendering) {
  TempDir dir;
  const std::string pdf = (dir / "grey.pdf").string();
  WriteGreyPdf(pdf);
  std::string error;
  auto document = pdfrender::PdfDocument::Open(pdf, "", 4u << 20, &error);
  ASSERT_TRUE(document) << error;
  auto renderer = document->NewRenderer();
  ASSERT_TRUE(renderer);
  const uint16_t samples[] = {1, 3, 1};
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    ASSERT_TRUE(renderer->Render(page, 150)) << renderer->Error();
    std::vector<uint8_t> expected(
        renderer->Pixels(),
        renderer->Pixels() + renderer->Stride() * std::size_t(renderer->Height()));
    const std::string tiff = (dir / ("page" + std::to_string(page) + ".tif")).string();
    ASSERT_TRUE(pdfrender::WritePageTiff(*renderer, page, 150, tiff, &error)) << error;
    const Pixels written = ReadOnlyPage(tiff);
    EXPECT_EQ(static_cast<uint32_t>(renderer->Width()), written.width);
    EXPECT_EQ(COMPRESSION_ADOBE_DEFLATE, written.compression);
    EXPECT_EQ(samples[page], written.samples);
    EXPECT_TRUE(expected == written.rgb) << "the written page differs from the rendering";
    bool red = false;
    for (std::size_t i = 0; i + 2 < written.rgb.size(); i += 3)
      red = red || (written.rgb[i] > 200 && written.rgb[i + 1] < 80 && written.rgb[i + 2] < 80);
    EXPECT_EQ(page == 1, red);
  }
}
