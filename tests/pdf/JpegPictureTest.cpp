// Pictures embedded as JPEG must come out of the render core as the JPEG decodes, whichever way
// they are decoded: plain pictures, pictures without a colour transform, with decode arrays,
// soft masks, damage, repeated on a page or drawn smaller than they are.
#include <gtest/gtest.h>

#include <cstdio>  // jpeglib.h needs FILE
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "Fixtures.h"
#include "TempDir.h"
#include "pdfrender/PdfDocument.h"

namespace {

struct Raster {
  int width = 0, height = 0, components = 0;
  std::vector<unsigned char> pixels;
  unsigned char At(int x, int y, int c) const {
    return pixels.at((static_cast<std::size_t>(y) * width + x) * components + c);
  }
};

// A picture with texture everywhere, so that a pixel taken from the wrong place shows; or, flat,
// four quadrants of one colour each (red, green, blue, grey), so that a picture drawn smaller
// shows known colours in the middle of each quadrant.
Raster MakePicture(int width, int height, int components, bool flat) {
  Raster raster{width, height, components, {}};
  static const int quadrant[4][3] = {{200, 30, 30}, {30, 180, 60}, {40, 60, 210}, {128, 128, 128}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int* colour = quadrant[(y >= height / 2) * 2 + (x >= width / 2)];
      const int texture = flat ? 0 : ((x * 7 + y * 13) % 32) - 16;
      for (int c = 0; c < components; ++c)
        raster.pixels.push_back(static_cast<unsigned char>(colour[c] + texture));
    }
  }
  return raster;
}

// rgbWithoutTransform stores the three channels as they are (an Adobe marker says so), as the
// PDF's ColorTransform 0 describes.
std::string Encode(const Raster& raster, bool rgbWithoutTransform = false) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(raster.width);
  info.image_height = static_cast<JDIMENSION>(raster.height);
  info.input_components = raster.components;
  info.in_color_space = raster.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  if (rgbWithoutTransform) jpeg_set_colorspace(&info, JCS_RGB);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  for (int y = 0; y < raster.height; ++y) {
    JSAMPROW row = const_cast<unsigned char*>(raster.pixels.data()) +
                   static_cast<std::size_t>(y) * raster.width * raster.components;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string jpeg(reinterpret_cast<char*>(out), size);
  std::free(out);
  return jpeg;
}

// The JPEG as libjpeg decodes it on its own: what the page must show.
Raster Decode(const std::string& jpeg) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  Raster raster{static_cast<int>(info.output_width),
                static_cast<int>(info.output_height),
                info.output_components,
                {}};
  raster.pixels.resize(static_cast<std::size_t>(raster.width) * raster.height * raster.components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = raster.pixels.data() + static_cast<std::size_t>(info.output_scanline) *
                                              raster.width * raster.components;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return raster;
}

struct ImageObject {
  int width, height;
  std::string colorSpace;  // "/DeviceRGB" or "/DeviceGray"
  std::string extra;       // further entries of the image dictionary
  std::string jpeg;
  std::string softMask;  // grey bytes, one per pixel; none when empty
};

// A one-page PDF of widthPt x heightPt points whose content paints the image named /Im.
void WriteImagePdf(const std::string& path, int widthPt, int heightPt, const ImageObject& image,
                   const std::string& content) {
  std::vector<std::string> objects;
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(widthPt) + " " +
                    std::to_string(heightPt) +
                    "] /Resources << /XObject << /Im 4 0 R >> >> /Contents 5 0 R >>");
  const std::string size =
      "/Width " + std::to_string(image.width) + " /Height " + std::to_string(image.height);
  objects.push_back("<< /Type /XObject /Subtype /Image " + size + " /ColorSpace " +
                    image.colorSpace + " /BitsPerComponent 8 /Filter /DCTDecode " + image.extra +
                    (image.softMask.empty() ? "" : " /SMask 6 0 R") + " /Length " +
                    std::to_string(image.jpeg.size()) + " >>\nstream\n" + image.jpeg +
                    "\nendstream");
  objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                    "\nendstream");
  if (!image.softMask.empty()) {
    objects.push_back("<< /Type /XObject /Subtype /Image " + size +
                      " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " +
                      std::to_string(image.softMask.size()) + " >>\nstream\n" + image.softMask +
                      "\nendstream");
  }
  std::ofstream(path, std::ios::binary) << PdfFromObjects(objects);
}

std::string Place(int x, int y, int width, int height) {
  std::ostringstream content;
  content << "q " << width << " 0 0 " << height << " " << x << " " << y << " cm /Im Do Q\n";
  return content.str();
}

// The page at 72 dpi: one pixel per point.
Raster RenderPage(const std::string& path) {
  std::string error;
  auto document = pdfrender::PdfDocument::Open(path, "", 64u << 20, &error);
  EXPECT_TRUE(document) << error;
  if (!document) return {};
  auto renderer = document->NewRenderer();
  EXPECT_TRUE(renderer->Render(0, 72)) << renderer->Error();
  Raster page{renderer->Width(), renderer->Height(), 3, {}};
  for (int y = 0; y < page.height; ++y) {
    const uint8_t* row = renderer->Pixels() + renderer->Stride() * static_cast<std::size_t>(y);
    page.pixels.insert(page.pixels.end(), row, row + static_cast<std::size_t>(page.width) * 3);
  }
  return page;
}

// Counts the pixels of the page area at (left, top) that differ from expected(x, y, channel).
template <typename Expected>
int Differences(const Raster& page, int left, int top, int width, int height, Expected expected) {
  int differences = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        if (page.At(left + x, top + y, c) != expected(x, y, c)) ++differences;
  return differences;
}

}  // namespace

TEST(JpegPictures, PaintExactlyWhatTheJpegDecodesTo) {
  const Raster rgb = MakePicture(48, 40, 3, false);
  const Raster grey = MakePicture(48, 40, 1, false);
  struct Case {
    const char* name;
    ImageObject image;
    bool inverted;  // a decode array [1 0 …] turns every channel round
  };
  const Case cases[] = {
      {"rgb", {48, 40, "/DeviceRGB", "", Encode(rgb), ""}, false},
      {"grey", {48, 40, "/DeviceGray", "", Encode(grey), ""}, false},
      {"rgb stored without transform",
       {48, 40, "/DeviceRGB", "/DecodeParms << /ColorTransform 0 >>", Encode(rgb, true), ""},
       false},
      {"inverted by a decode array",
       {48, 40, "/DeviceRGB", "/Decode [1 0 1 0 1 0]", Encode(rgb), ""},
       true},
  };
  TempDir dir;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string path = (dir / "picture.pdf").string();
    WriteImagePdf(path, 48, 40, test.image, Place(0, 0, 48, 40));
    const Raster page = RenderPage(path);
    ASSERT_EQ(48, page.width);
    ASSERT_EQ(40, page.height);
    const Raster decoded = Decode(test.image.jpeg);
    EXPECT_EQ(0, Differences(page, 0, 0, 48, 40, [&](int x, int y, int c) {
                const int value = decoded.At(x, y, decoded.components == 3 ? c : 0);
                return test.inverted ? 255 - value : value;
              }));
  }
}

TEST(JpegPictures, RepeatedAndSmallerCopiesShowThePicture) {
  // The same picture at full size and at a quarter of its size on one page.
  const Raster flat = MakePicture(128, 128, 3, true);
  const ImageObject image{128, 128, "/DeviceRGB", "", Encode(flat), ""};
  TempDir dir;
  const std::string path = (dir / "twice.pdf").string();
  WriteImagePdf(path, 192, 128, image, Place(0, 0, 128, 128) + Place(144, 80, 32, 32));
  const Raster page = RenderPage(path);
  ASSERT_EQ(192, page.width);
  const Raster decoded = Decode(image.jpeg);
  EXPECT_EQ(0, Differences(page, 0, 0, 128, 128,
                           [&](int x, int y, int c) { return decoded.At(x, y, c); }));
  // The small copy's top left corner lies 128 - 80 - 32 = 16 rows from the top.
  const int centres[4][2] = {{8, 8}, {24, 8}, {8, 24}, {24, 24}};
  for (const auto& centre : centres) {
    for (int c = 0; c < 3; ++c) {
      const int shown = page.At(144 + centre[0], 16 + centre[1], c);
      const int expected = decoded.At(centre[0] * 4, centre[1] * 4, c);
      EXPECT_NEAR(expected, shown, 6) << "at " << centre[0] << "," << centre[1] << " channel " << c;
    }
  }
  // Nothing painted beside the small copy.
  EXPECT_EQ(0, Differences(page, 128, 0, 64, 16, [](int, int, int) { return 255; }));
}

TEST(JpegPictures, SoftMasksAndDamagedDataAreHonoured) {
  const Raster rgb = MakePicture(48, 40, 3, false);
  const std::string jpeg = Encode(rgb);
  const Raster decoded = Decode(jpeg);
  TempDir dir;
  {
    SCOPED_TRACE("soft mask: left half shown, right half transparent");
    std::string mask;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 48; ++x) mask.push_back(static_cast<char>(x < 24 ? 255 : 0));
    const std::string path = (dir / "masked.pdf").string();
    WriteImagePdf(path, 48, 40, {48, 40, "/DeviceRGB", "", jpeg, mask}, Place(0, 0, 48, 40));
    const Raster page = RenderPage(path);
    ASSERT_EQ(48, page.width);
    EXPECT_EQ(0, Differences(page, 0, 0, 24, 40,
                             [&](int x, int y, int c) { return decoded.At(x, y, c); }));
    EXPECT_EQ(0, Differences(page, 24, 0, 24, 40, [](int, int, int) { return 255; }));
  }
  {
    SCOPED_TRACE("data cut off, drawn twice: the page renders, each copy's top rows as decoded");
    const std::string path = (dir / "cut.pdf").string();
    WriteImagePdf(path, 48, 80, {48, 40, "/DeviceRGB", "", jpeg.substr(0, jpeg.size() * 2 / 3), ""},
                  Place(0, 0, 48, 40) + Place(0, 40, 48, 40));
    const Raster page = RenderPage(path);
    ASSERT_EQ(80, page.height);
    for (int top : {0, 40}) {
      EXPECT_EQ(0, Differences(page, 0, top, 48, 8,
                               [&](int x, int y, int c) { return decoded.At(x, y, c); }))
          << "copy at row " << top;
    }
  }
}
