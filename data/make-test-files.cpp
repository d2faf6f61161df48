// Makes the test print files of data/: TestFile.pdf (one A4 page) and TestFile.jpg (the same
// page at 100 dpi). TestFile.prn is plain text that printers accept directly. Not part of the
// build; run it by hand in data/ when the test page changes:
//   g++ make-test-files.cpp $(pkg-config --cflags --libs cairo cairo-pdf) -ljpeg && ./a.out
#include <cairo-pdf.h>
#include <cairo.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

// Draws the test page on an A4 area of 595 x 842 units.
static void Draw(cairo_t* cr) {
  // The page is painted white first, because the JPEG's image surface would otherwise keep the
  // all-zero contents it was created with.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 2);
  // At 72 units per inch, 36 units is 1/2 inch; 523 = 595 - 72 and 770 = 842 - 72, so the frame is
  // inset by the same amount on every side.
  cairo_rectangle(cr, 36, 36, 523, 770);
  cairo_stroke(cr);
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 40);
  cairo_move_to(cr, 60, 110);
  cairo_show_text(cr, "Spoolwatch");
  cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 22);
  cairo_move_to(cr, 60, 145);
  cairo_show_text(cr, "Test printout");
  cairo_set_font_size(cr, 12);
  const char* lines[] = {"This page came through a Spoolwatch print channel.",
                         "The frame lies 1/2 inch inside the page edges; the bars below show",
                         "the printer's colours and greys, the lines its finest detail."};
  for (int i = 0; i < 3; ++i) {
    cairo_move_to(cr, 60, 185 + 18 * i);
    cairo_show_text(cr, lines[i]);
  }
  // Seven 60-unit swatches at a 68-unit pitch: cyan, magenta, yellow, black, red, green and blue.
  // The last one ends at 60 + 6 * 68 + 60 = 528.
  const double colours[][3] = {{0, 1, 1}, {1, 0, 1},   {1, 1, 0}, {0, 0, 0},
                               {1, 0, 0}, {0, 0.7, 0}, {0, 0, 1}};
  for (int i = 0; i < 7; ++i) {
    cairo_set_source_rgb(cr, colours[i][0], colours[i][1], colours[i][2]);
    cairo_rectangle(cr, 60 + i * 68, 260, 60, 60);
    cairo_fill(cr);
  }
  // Sixteen steps with g = i / 15 run from black (0) to white (1). At 29.5 units each they are 472
  // wide, the width of the outline drawn after them.
  for (int i = 0; i < 16; ++i) {
    double g = i / 15.0;
    cairo_set_source_rgb(cr, g, g, g);
    cairo_rectangle(cr, 60 + i * 29.5, 340, 29.5, 40);
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 0, 0, 0);
  // The outline keeps the white end of the grey bar visible against the white page.
  cairo_rectangle(cr, 60, 340, 472, 40);
  cairo_set_line_width(cr, 0.5);
  cairo_stroke(cr);
  for (int i = 0; i < 40; ++i) {
    cairo_set_line_width(cr, 0.25 + 0.05 * (i % 10));
    cairo_move_to(cr, 60 + i * 11.8, 410);
    cairo_line_to(cr, 60 + i * 11.8, 520);
    cairo_stroke(cr);
  }
  cairo_set_line_width(cr, 1);
  // Twelve circles with radii 10 to 120 share the centre (297, 660). The crosshair that follows
  // spans 297 ± 120 and 660 ± 120, so it just covers the largest circle.
  for (int r = 10; r <= 120; r += 10) {
    cairo_arc(cr, 297, 660, r, 0, 2 * M_PI);
    cairo_stroke(cr);
  }
  cairo_move_to(cr, 177, 660);
  cairo_line_to(cr, 417, 660);
  cairo_move_to(cr, 297, 540);
  cairo_line_to(cr, 297, 780);
  cairo_stroke(cr);
}
int main() {
  // PDF
  cairo_surface_t* pdf = cairo_pdf_surface_create("TestFile.pdf", 595, 842);
  cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_TITLE, "Spoolwatch test printout");
  cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_CREATOR, "Spoolwatch");
  cairo_t* cr = cairo_create(pdf);
  Draw(cr);
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(pdf);
  cairo_surface_destroy(pdf);
  // JPEG at 100 dpi
  const int w = 827, h = 1169;
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cr = cairo_create(img);
  // 827 / 595 ≈ 1.39 ≈ 100 / 72, so one page unit maps to the pixels of 100 dpi.
  cairo_scale(cr, w / 595.0, h / 842.0);
  Draw(cr);
  cairo_destroy(cr);
  // The surface is flushed before its pixel data is read directly.
  cairo_surface_flush(img);
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  FILE* f = fopen("TestFile.jpg", "wb");
  jpeg_stdio_dest(&info, f);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 85, TRUE);
  // A density unit of 1 means dots per inch, so the file records the 100 dpi it was drawn at.
  info.density_unit = 1;
  info.X_density = 100;
  info.Y_density = 100;
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(w * 3);
  const unsigned char* data = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  for (int y = 0; y < h; ++y) {
    // RGB24 stores each pixel as a native 32-bit word with red in bits 16 to 23, green in 8 to 15
    // and blue in 0 to 7. Assigning to an unsigned char keeps the low 8 bits after each shift.
    const uint32_t* p = (const uint32_t*)(data + y * stride);
    for (int x = 0; x < w; ++x) {
      row[3 * x] = p[x] >> 16;
      row[3 * x + 1] = p[x] >> 8;
      row[3 * x + 2] = p[x];
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  fclose(f);
  cairo_surface_destroy(img);
  return 0;
}
