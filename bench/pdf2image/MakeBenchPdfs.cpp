// Writes the two benchmark inputs: a text-heavy PDF (pages of set text in several fonts) and an
// image-heavy PDF (each page a full-page photograph-like JPEG plus a caption).
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

// PDF units are points of 1/72 inch, so 595.28 x 841.89 is A4's 210 x 297 mm.
constexpr double kA4Width = 595.28, kA4Height = 841.89;

std::string Paragraph(int seed) {
  static const char* words[] = {"spooler", "channel", "printer", "folder",     "document",
                                "raster",  "page",    "queue",   "resolution", "archive",
                                "bitmap",  "margin",  "service", "watermark",  "header",
                                "footer",  "copies",  "driver",  "settings",   "interval"};
  std::string text;
  // The same seed always gives the same 170 words, with a period after every 17th (i = 16, 33, …),
  // so ten sentences. Each step is a linear congruential update, and bits 16 and up pick one of
  // the 20 words.
  unsigned state = static_cast<unsigned>(seed) * 2654435761u + 1;
  for (int i = 0; i < 170; ++i) {
    state = state * 1103515245u + 12345u;
    text += words[(state >> 16) % 20];
    text += (i % 17 == 16) ? ". " : " ";
  }
  return text;
}

void WriteTextPdf(const char* path, int pages) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path, kA4Width, kA4Height);
  cairo_t* cr = cairo_create(surface);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  // The wrap width is 595.28 - 108 = 487.28 pt, which leaves the 54 pt left margin on the right as
  // well.
  pango_layout_set_width(layout, static_cast<int>((kA4Width - 108) * PANGO_SCALE));
  const char* fonts[] = {"Liberation Serif 10", "Liberation Sans 9", "Liberation Mono 8"};
  for (int page = 0; page < pages; ++page) {
    double y = 54;
    // Blocks are stacked until y reaches 841.89 - 90 = 751.89; the test is made before each block
    // is drawn.
    for (int block = 0; y < kA4Height - 90; ++block) {
      // (page + block) % 3 rotates the three fonts, so each page starts with a different one than
      // the page before. The seed page * 100 + block gives every block its own text.
      PangoFontDescription* font = pango_font_description_from_string(fonts[(page + block) % 3]);
      pango_layout_set_font_description(layout, font);
      pango_font_description_free(font);
      const std::string text = Paragraph(page * 100 + block);
      pango_layout_set_text(layout, text.c_str(), -1);
      cairo_move_to(cr, 54, y);
      pango_cairo_show_layout(cr, layout);
      int w = 0, h = 0;
      pango_layout_get_size(layout, &w, &h);
      // The layout height is in Pango units, so dividing by PANGO_SCALE gives points; 8 pt
      // separates the blocks.
      y += static_cast<double>(h) / PANGO_SCALE + 8;
    }
    cairo_show_page(cr);
  }
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

// A photograph-like image: smooth colour fields, texture and noise, JPEG quality 90.
std::vector<unsigned char> PhotoJpeg(int width, int height, int seed) {
  // At the benchmark size this buffer holds 2400 * 3200 * 3 = 23,040,000 bytes; the size_t casts
  // keep the index arithmetic out of int.
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  unsigned state = static_cast<unsigned>(seed) * 747796405u + 1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      // Bits 24 to 28 of the generator give 0..31, and subtracting 16 gives noise of -16..15 on
      // every channel.
      const double noise = static_cast<double>((state >> 24) & 0x1F) - 16;
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      // Low-frequency sine fields make smooth gradients, and the sin(80uv) term in green adds
      // finer texture. At the top-left corner (u = v = 0, seed 0), red and green are 128 plus
      // noise and blue is 238 plus noise.
      const double r = 128 + 100 * std::sin(6.0 * u + seed) * std::cos(4.0 * v) + noise;
      const double g =
          128 + 90 * std::sin(9.0 * v + seed * 0.7) + 20 * std::sin(80.0 * u * v) + noise;
      const double b = 128 + 110 * std::cos(5.0 * (u + v) + seed * 1.3) + noise;
      unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
      // The clamp keeps each value within 0..255 before it is narrowed to a byte.
      p[0] = static_cast<unsigned char>(std::clamp(r, 0.0, 255.0));
      p[1] = static_cast<unsigned char>(std::clamp(g, 0.0, 255.0));
      p[2] = static_cast<unsigned char>(std::clamp(b, 0.0, 255.0));
    }
  }
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so the colour space has to be set before this call.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = &rgb[static_cast<std::size_t>(cinfo.next_scanline) * width * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // jpeg_mem_dest allocated out; its bytes are copied into the vector and then the buffer is
  // freed.
  std::vector<unsigned char> jpeg(out, out + size);
  std::free(out);
  return jpeg;
}

void WritePhotoPdf(const char* path, int pages) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path, kA4Width, kA4Height);
  cairo_t* cr = cairo_create(surface);
  const int width = 2400, height = 3200;  // an 8-megapixel camera picture
  // cairo embeds the JPEG data unchanged when the document is finished: it lives until then.
  std::list<std::vector<unsigned char>> jpegs;
  for (int page = 0; page < pages; ++page) {
    const auto& jpeg = jpegs.emplace_back(PhotoJpeg(width, height, page));
    // The pixels of this surface are never drawn; the JPEG attached to it stands for the picture.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_set_mime_data(image, CAIRO_MIME_TYPE_JPEG, jpeg.data(), jpeg.size(), nullptr,
                                nullptr);
    cairo_save(cr);
    cairo_translate(cr, 36, 36);
    // This scales 2400 x 3200 into 523.28 x 733.89 pt at (36, 36), about 0.218 across and 0.229
    // down, and leaves the bottom 72 pt for the caption.
    cairo_scale(cr, (kA4Width - 72) / width, (kA4Height - 108) / height);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(image);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12);
    cairo_move_to(cr, 36, kA4Height - 48);
    cairo_show_text(cr, ("Photograph " + std::to_string(page + 1)).c_str());
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes the PDF while jpegs still holds every JPEG; the list is destroyed only when
  // the function returns.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <text.pdf> <text pages> <photos.pdf> <photo pages>\n", argv[0]);
    return 2;
  }
  // atoi gives 0 for a count it can't parse, and that document's page loop then doesn't run.
  WriteTextPdf(argv[1], std::atoi(argv[2]));
  WritePhotoPdf(argv[3], std::atoi(argv[4]));
  return 0;
}
