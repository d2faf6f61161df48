/*
 * Builds PDFs with cairo's PDF surface for the printing tests, and reads printed PDFs back through
 * pdfrender. Each sample page is filled with SamplePageColour of its 1-based number and carries a
 * white bar whose length grows with that number. PdfPageCentreColours samples the middle pixel of
 * each rendered page, so a test can tell which page arrived and in what order. Every writer ends
 * through FinishPdf, and the context passed to it must have been made on the surface passed with
 * it.
 */
#include "PdfSamples.h"

#include "pdfrender/PdfDocument.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

// The context goes first, and finishing then writes the file. The status is read before the
// surface is released, so the error is thrown with no cairo object left open.
void FinishPdf(cairo_surface_t* surface, cairo_t* cr, const std::string& path) {
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (!ok) throw std::runtime_error("cannot write " + path);
}

uint32_t SamplePageColour(int page) {
  // Far apart in every channel, so that anti-aliasing or a colour conversion cannot confuse them.
  static const uint32_t colours[] = {0xE02020, 0x20A040, 0x2040E0, 0xE0C020,
                                     0x8020C0, 0x20C0C0, 0xE08020, 0x606060};
  // Colours repeat every eight pages: page 9 gives (9 - 1) % 8 = 0, the same entry as page 1.
  return colours[(page - 1) % 8];
}

void WriteSamplePdf(const std::string& path, const std::vector<SamplePage>& pages) {
  cairo_surface_t* surface =
      cairo_pdf_surface_create(path.c_str(), pages.at(0).widthPt, pages.at(0).heightPt);
  cairo_t* cr = cairo_create(surface);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto& page = pages[i];
    cairo_pdf_surface_set_size(surface, page.widthPt, page.heightPt);
    const uint32_t colour = SamplePageColour(static_cast<int>(i) + 1);
    // Unpacks 0xRRGGBB into fractions: for 0x804020, red is 0x80 / 255 ≈ 0.50 and green is 0x40 /
    // 255 ≈ 0.25.
    cairo_set_source_rgb(cr, ((colour >> 16) & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0,
                         (colour & 0xFF) / 255.0);
    cairo_rectangle(cr, 0, 0, page.widthPt, page.heightPt);
    cairo_fill(cr);
    // A white bar whose length counts the page: something drawn on top of the fill, without
    // fonts (fontconfig keeps caches for the life of the process).
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 36, 36, 20.0 * double(i + 1), 12);
    cairo_fill(cr);
    cairo_show_page(cr);
  }
  FinishPdf(surface, cr, path);
}

void WriteSamplePdf(const std::string& path, int pageCount) {
  WriteSamplePdf(path, std::vector<SamplePage>(static_cast<std::size_t>(pageCount)));
}

void PaintPicture(cairo_t* cr, int width, int height,
                  const std::function<uint32_t(int x, int y)>& pixel, double left, double top,
                  double scaleX, double scaleY) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_surface_flush(image);
  // RGB24 keeps each pixel in 32 bits with the top byte unused, so 0xRRGGBB is stored as is. The
  // stride is in bytes and may be more than width × 4, hence the division.
  auto* data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image));
  const int stride = cairo_image_surface_get_stride(image) / 4;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) data[y * stride + x] = pixel(x, y);
  }
  cairo_surface_mark_dirty(image);
  cairo_save(cr);
  cairo_translate(cr, left, top);
  // One pixel becomes scaleX × scaleY points: a 48-pixel-wide picture at scaleX 2 covers 96
  // points.
  cairo_scale(cr, scaleX, scaleY);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(image);
}

void WriteDamagedPdf(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R";
  for (int i = 0; i < 2000; ++i) out << static_cast<char>((i * 7919) % 251);
  out << "\ntrailer\n<< /Root 9 0 R >>\n";
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<uint32_t> PdfPageCentreColours(const std::string& pdfBytes) {
  char name[] = "/tmp/spoolwatch-pdf-XXXXXX";
  // The render core opens a path, so the bytes go to a unique file that mkstemp creates from the
  // template.
  const int fd = mkstemp(name);
  if (fd < 0) return {};
  const bool written =
      write(fd, pdfBytes.data(), pdfBytes.size()) == static_cast<ssize_t>(pdfBytes.size());
  close(fd);
  std::vector<uint32_t> colours;
  if (written) {
    auto document = pdfrender::PdfDocument::Open(name, "", 8u << 20, nullptr);
    auto renderer = document ? document->NewRenderer() : nullptr;
    for (int page = 0; renderer && page < document->PageCount(); ++page) {
      // A page that fails to render ends the list, so a short result shows how far reading got.
      if (!renderer->Render(page, 20)) break;
      // Middle pixel at three bytes a pixel: with width 100 and height 80, that is row 40 at byte
      // 150.
      const uint8_t* p = renderer->Pixels() +
                         renderer->Stride() * static_cast<std::size_t>(renderer->Height() / 2) +
                         static_cast<std::size_t>(renderer->Width() / 2) * 3;
      colours.push_back((uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]);
    }
  }
  std::remove(name);
  return colours;
}

BlendSpots PdfBlendSpots() {
  // Centres of the two 100-point squares drawn by WriteBlendPdf: 100 + 50 = 150, 150 + 50 = 200,
  // and 350 + 50 = 400.
  return {150, 200, 400, 200};
}

void WriteBlendPdf(const std::string& path) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595.28, 841.89);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 1, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
  cairo_rectangle(cr, 100, 150, 100, 100);
  cairo_fill(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  cairo_set_source_rgba(cr, 1, 0, 0, 0.5);
  cairo_rectangle(cr, 350, 150, 100, 100);
  cairo_fill(cr);
  cairo_show_page(cr);
  FinishPdf(surface, cr, path);
}
