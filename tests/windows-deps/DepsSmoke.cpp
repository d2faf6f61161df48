// Smoke test of the cross-built Windows libraries, run under Wine: MuPDF opens the PDF it is given
// and one written here (base-14 text without an embedded font, a JPEG picture, a Deflate-coded
// page), counts and renders their pages; libdeflate and libtiff encode the rendered page and zlib
// and libtiff read it back. Prints each failed check and exits non-zero when any failed.
//
//   DepsSmoke.exe <fixture.pdf> <its page count> <work folder>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <tiffio.h>
#include <zlib.h>

#include "JpegWriter.h"
#include "PdfFromObjects.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace {

// Counts failed checks across all steps; main returns 1 when it is not zero.
int failures = 0;

// A failing check is printed and counted but does not stop the run, so one run reports every
// failure.
void Check(bool ok, const std::string& what) {
  if (!ok) {
    ++failures;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  }
}

// An RGB picture, rows top to bottom, three bytes a pixel.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  // Pixels are packed with no row padding: in a 200-pixel-wide picture, pixel (1, 2) starts at
  // byte (2 * 200 + 1) * 3 = 1203.
  const unsigned char* At(int x, int y) const { return &rgb[(size_t(y) * width + x) * 3]; }
};

// Dark means all three channels below 128.
bool IsDark(const unsigned char* p) {
  return p[0] < 128 && p[1] < 128 && p[2] < 128;
}
// White needs all three channels above 250, allowing slight deviation from pure white.
bool IsWhite(const unsigned char* p) {
  return p[0] > 250 && p[1] > 250 && p[2] > 250;
}

int CountDark(const Picture& picture) {
  int dark = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) dark += IsDark(picture.At(x, y));
  return dark;
}

std::string Deflate(const std::string& data) {
  // compressBound gives the worst-case output size; compress overwrites size with the bytes it
  // used and the string is cut to that, while a failure gives an empty string.
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(out.data()), &size,
               reinterpret_cast<const Bytef*>(data.data()), data.size()) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

// Two 200 x 100 pt pages: "Spool" in Helvetica (no font embedded, so MuPDF's own base-14 font
// draws it) with a Deflate-coded content stream, and a page filled by a red JPEG.
std::string TwoPagePdf() {
  // Font F1 at 60 pt, placed 8 pt from the left and 25 pt up from the bottom.
  const std::string text = "BT /F1 60 Tf 8 25 Td (Spool) Tj ET";
  const std::string text_z = Deflate(text);
  // Scales the image's unit square to the whole 200 x 100 pt page.
  const std::string picture = "q 200 0 0 100 0 0 cm /Im1 Do Q";
  // A 16 x 8 JPEG with every pixel set to 255, 0, 0.
  const std::string jpeg = fixtures::JpegBytesOfRows(
      16, 8,
      [](int, std::vector<uint8_t>& row) {
        for (size_t i = 0; i < row.size(); i += 3) {
          row[i] = 255;
          row[i + 1] = row[i + 2] = 0;
        }
      },
      95);
  // The references assume objects numbered from 1 in list order: 2 is the page tree, 3 and 4 the
  // pages, 5 and 6 their content streams, 7 the font and 8 the image.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 5 0 R"
      " /Resources << /Font << /F1 7 0 R >> >> >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 6 0 R"
      " /Resources << /XObject << /Im1 8 0 R >> >> >>",
      "<< /Length " + std::to_string(text_z.size()) + " /Filter /FlateDecode >>\nstream\n" +
          text_z + "\nendstream",
      "<< /Length " + std::to_string(picture.size()) + " >>\nstream\n" + picture + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /XObject /Subtype /Image /Width 16 /Height 8 /ColorSpace /DeviceRGB"
      " /BitsPerComponent 8 /Filter /DCTDecode /Length " +
          std::to_string(jpeg.size()) + " >>\nstream\n" + jpeg + "\nendstream",
  };
  return PdfFromObjects(objects);
}

struct ContextDeleter {
  // Lets unique_ptr free the context with fz_drop_context when main returns.
  void operator()(fz_context* ctx) const { fz_drop_context(ctx); }
};

// What MuPDF made of a PDF: its page count and its pages rendered at 72 dpi; error is MuPDF's
// message when it could not.
struct Rendered {
  int pages = 0;
  std::vector<Picture> pictures;
  std::string error;
};

// MuPDF unwinds with longjmp, so nothing between fz_try and fz_catch owns a C++ object.
Rendered Render(fz_context* ctx, const char* path) {
  Rendered result;
  pdf_document* doc = nullptr;
  fz_pixmap* pixmap = nullptr;
  // fz_var keeps doc and pixmap valid across a longjmp into fz_always or fz_catch, so the cleanup
  // there sees their latest values.
  fz_var(doc);
  fz_var(pixmap);
  fz_try(ctx) {
    doc = pdf_open_document(ctx, path);
    result.pages = pdf_count_pages(ctx, doc);
    for (int n = 0; n < result.pages; ++n) {
      // The identity matrix renders at 72 dpi, one pixel per point; the final 0 asks for no alpha,
      // so samples hold three bytes a pixel.
      pixmap =
          fz_new_pixmap_from_page_number(ctx, &doc->super, n, fz_identity, fz_device_rgb(ctx), 0);
      Picture& picture = result.pictures.emplace_back();
      picture.width = fz_pixmap_width(ctx, pixmap);
      picture.height = fz_pixmap_height(ctx, pixmap);
      const unsigned char* samples = fz_pixmap_samples(ctx, pixmap);
      const ptrdiff_t stride = fz_pixmap_stride(ctx, pixmap);
      // Rows are copied one by one because a pixmap row may be longer (its stride) than width * 3.
      for (int y = 0; y < picture.height; ++y)
        picture.rgb.insert(picture.rgb.end(), samples + y * stride,
                           samples + y * stride + picture.width * 3);
      fz_drop_pixmap(ctx, pixmap);
      // Clearing the pointer keeps fz_always from dropping this pixmap a second time.
      pixmap = nullptr;
    }
  }
  // Runs on success and on error, freeing whatever was opened or made.
  fz_always(ctx) {
    fz_drop_pixmap(ctx, pixmap);
    pdf_drop_document(ctx, doc);
  }
  fz_catch(ctx) {
    // On error the page count and pictures made so far stay in the result beside the message.
    result.error = fz_caught_message(ctx);
  }
  return result;
}

void CheckWrittenPdf(fz_context* ctx, const std::string& path, Picture& text_page) {
  // The write check is one expression so fwrite and fclose run only once the file has opened.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const std::string pdf = TwoPagePdf();
  Check(
      file && std::fwrite(pdf.data(), 1, pdf.size(), file) == pdf.size() && std::fclose(file) == 0,
      "writing " + path);
  const Rendered rendered = Render(ctx, path.c_str());
  Check(rendered.error.empty(), "MuPDF on the written PDF: " + rendered.error);
  Check(rendered.pages == 2,
        "written PDF has 2 pages, MuPDF counts " + std::to_string(rendered.pages));
  // Without both pages there is nothing to measure; the checks above have already reported why.
  if (rendered.pictures.size() != 2) return;
  const Picture& text = rendered.pictures[0];
  Check(text.width == 200 && text.height == 100, "page 1 is 200 x 100 px, got " +
                                                     std::to_string(text.width) + " x " +
                                                     std::to_string(text.height));
  // Any other size would send the fixed pixel positions below outside the picture.
  if (text.width != 200 || text.height != 100) return;
  // "Spool" at 60 pt blackens a few thousand pixels; a missing font draws nothing.
  const int dark = CountDark(text);
  // The page has 200 * 100 = 20000 pixels; the bounds accept a rendered word and reject a blank
  // page or one mostly black.
  Check(dark > 1000 && dark < 12000, "text page has " + std::to_string(dark) + " dark pixels");
  // Three of the four corners: top left, top right and bottom right.
  Check(IsWhite(text.At(0, 0)) && IsWhite(text.At(199, 0)) && IsWhite(text.At(199, 99)),
        "text page corners are white");
  const Picture& red = rendered.pictures[1];
  bool all_red = red.width == 200 && red.height == 100;
  // Samples every seventh pixel, 29 columns by 15 rows, and stops at the first that is not clearly
  // red; a wrong page size fails at once.
  for (int y = 0; all_red && y < red.height; y += 7)
    for (int x = 0; all_red && x < red.width; x += 7) {
      const unsigned char* p = red.At(x, y);
      all_red = p[0] > 230 && p[1] < 30 && p[2] < 30;
    }
  Check(all_red, "JPEG page is red all over");
  // Reached only when both pages rendered and the first has the expected size, so main can reuse
  // it for the codec checks.
  text_page = text;
}

void CheckFixture(fz_context* ctx, const char* path, int pages) {
  const Rendered rendered = Render(ctx, path);
  Check(rendered.error.empty(), std::string("MuPDF on ") + path + ": " + rendered.error);
  Check(rendered.pages == pages, std::string(path) + " has " + std::to_string(pages) +
                                     " pages, MuPDF counts " + std::to_string(rendered.pages));
  // With no page rendered, the checks above have reported it and nothing is left to measure.
  if (rendered.pictures.empty()) return;
  const Picture& first = rendered.pictures[0];
  // 595 x 842 px is an A4 page in points rendered at 72 dpi.
  Check(first.width == 595 && first.height == 842, "fixture page 1 is 595 x 842 px, got " +
                                                       std::to_string(first.width) + " x " +
                                                       std::to_string(first.height));
  // More than 500 dark pixels on the first page counts as visible text.
  Check(CountDark(first) > 500, "fixture page 1 shows text");
}

// libdeflate's zlib stream, as the render core makes it, must inflate with zlib to the page.
void CheckDeflate(const Picture& page) {
  // Compression level 6; the unique_ptr frees the compressor on every return.
  std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
      libdeflate_alloc_compressor(6), &libdeflate_free_compressor);
  // Sized by libdeflate's bound so the output always fits.
  std::vector<unsigned char> code(
      libdeflate_zlib_compress_bound(compressor.get(), page.rgb.size()));
  const size_t size = libdeflate_zlib_compress(compressor.get(), page.rgb.data(), page.rgb.size(),
                                               code.data(), code.size());
  // The 200 x 100 page is 60000 bytes, so the stream must stay under 15000; a return of 0 means
  // the output did not fit.
  Check(size > 0 && size < page.rgb.size() / 4, "libdeflate compresses the text page");
  std::vector<unsigned char> back(page.rgb.size());
  // uncompress reads back_size as the room available and sets it to the bytes written.
  uLongf back_size = back.size();
  Check(uncompress(back.data(), &back_size, code.data(), size) == Z_OK && back == page.rgb,
        "zlib inflates libdeflate's stream to the page");
}

void CheckTiff(const Picture& page, const std::string& path) {
  // Both codecs are checked, though only Deflate is written here.
  Check(TIFFIsCODECConfigured(COMPRESSION_ADOBE_DEFLATE) && TIFFIsCODECConfigured(COMPRESSION_JPEG),
        "libtiff has its Deflate and JPEG codecs");
  TIFF* out = TIFFOpen(path.c_str(), "w");
  Check(out != nullptr, "libtiff opens " + path + " for writing");
  if (!out) return;
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, page.width);
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, page.height);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  // One strip holds all rows.
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, page.height);
  bool written = true;
  for (int y = 0; y < page.height; ++y)
    written &= TIFFWriteScanline(out, const_cast<unsigned char*>(page.At(0, y)), y) == 1;
  // Closing writes out the strip before the file is opened again for reading.
  TIFFClose(out);
  Check(written, "libtiff writes the page");

  TIFF* in = TIFFOpen(path.c_str(), "r");
  Check(in != nullptr, "libtiff opens " + path + " for reading");
  if (!in) return;
  uint32_t width = 0, height = 0;
  uint16_t compression = 0;
  TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(in, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(in, TIFFTAG_COMPRESSION, &compression);
  Check(int(width) == page.width && int(height) == page.height &&
            compression == COMPRESSION_ADOBE_DEFLATE,
        "the TIFF reads back as a Deflate-coded page of the same size");
  std::vector<unsigned char> rows;
  std::vector<unsigned char> row(size_t(page.width) * 3);
  // Reading stops at the first failed scanline, leaving rows short so the comparison below fails.
  for (int y = 0; y < int(height) && TIFFReadScanline(in, row.data(), y) == 1; ++y)
    rows.insert(rows.end(), row.begin(), row.end());
  TIFFClose(in);
  Check(rows == page.rgb, "the TIFF's pixels are the page's");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <fixture.pdf> <page count> <work folder>\n", argv[0]);
    // 2 for a wrong call, 1 for failed checks, 0 when all passed.
    return 2;
  }
  // No custom allocator or locks and MuPDF's default store size; a null context ends the run
  // before any check.
  std::unique_ptr<fz_context, ContextDeleter> ctx(
      fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT));
  if (!ctx) {
    std::fprintf(stderr, "FAILED: no MuPDF context\n");
    return 1;
  }
  const std::string folder = argv[3];
  Picture text_page;
  CheckWrittenPdf(ctx.get(), folder + "/two-pages.pdf", text_page);
  // atoi gives 0 for a count that is no number, which the page-count check then compares against.
  CheckFixture(ctx.get(), argv[1], std::atoi(argv[2]));
  // An empty text page means a written-PDF check already failed and was counted, so the codec
  // checks are skipped.
  if (!text_page.rgb.empty()) {
    CheckDeflate(text_page);
    CheckTiff(text_page, folder + "/page.tif");
  }
  if (failures) {
    std::fprintf(stderr, "windows-deps smoke: %d check(s) failed\n", failures);
    return 1;
  }
  // FZ_VERSION is MuPDF's compile-time version, zlibVersion the version of the zlib loaded at run
  // time.
  std::printf("windows-deps smoke: MuPDF %s, zlib %s, libtiff and libdeflate all passed\n",
              FZ_VERSION, zlibVersion());
  return 0;
}
