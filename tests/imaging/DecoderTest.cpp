// The decoders against pictures written by independent writers: every Windows bitmap variant,
// raw G3 fax data in both codings and bit orders, TIFF pages of every kind the print path meets.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <optional>

#include "FailureText.h"
#include "ImageWriters.h"
#include "TempDir.h"
#include "platform/ImageReader.h"

using fixtures::Picture;

namespace {

// Number of pixels that differ by more than `tolerance` in any channel.
int Differences(const platform::Bitmap& got, const Picture& want, int tolerance = 0) {
  // Returns -1 on a size mismatch, so it cannot be mistaken for a count. Only bits 0-23 of each
  // pixel are compared, and a pixel counts once however many channels differ. Example: a 0x102030
  // against b 0x102A30 with tolerance 5 differs by -10 in bits 8-15, so it counts 1.
  if (got.Width() != want.width || got.Height() != want.height) return -1;
  int count = 0;
  for (int y = 0; y < want.height; ++y) {
    for (int x = 0; x < want.width; ++x) {
      uint32_t a = got.Pixel(x, y), b = want.At(x, y);
      for (int shift : {0, 8, 16}) {
        int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) {
          ++count;
          break;
        }
      }
    }
  }
  return count;
}

// The pointer is valid only while the string lives and is not modified.
const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// twoColours selects a black and white picture for the variant whose palette holds only two
// entries.
struct BmpCase {
  const char* name;
  fixtures::BmpKind kind;
  bool twoColours;
};

class BmpDecoding : public ::testing::TestWithParam<BmpCase> {};

// With a width of 37, a 24-bit row is 111 bytes, which is padded to 112, a multiple of 4, so a
// decoder that ignores padding shifts every row.
TEST_P(BmpDecoding, DecodesEveryPixel) {
  // An odd width exercises row padding; RLE gets runs and absolute stretches.
  Picture want =
      GetParam().twoColours
          ? fixtures::MakePicture(
                37, 11, [](int x, int y) { return (x * y + x) % 3 ? 0xFFFFFFu : 0x000000u; })
          : fixtures::EightColourPattern(37, 11);
  std::string file = fixtures::BmpBytes(want, GetParam().kind);
  platform::Bitmap got;
  // Compared with "" rather than checked as a bool, so a failure prints the decoder's own text.
  ASSERT_EQ(FailureText(platform::DecodeBmp(Bytes(file), file.size(), got)), "");
  EXPECT_EQ(Differences(got, want), 0);
}

// The name lambda gives each instance its case name in the test output.
INSTANTIATE_TEST_SUITE_P(
    AllVariants, BmpDecoding,
    ::testing::Values(BmpCase{"Bits1", fixtures::BmpKind::k1Bit, true},
                      BmpCase{"Bits4", fixtures::BmpKind::k4Bit, false},
                      BmpCase{"Bits8", fixtures::BmpKind::k8Bit, false},
                      BmpCase{"Bits16", fixtures::BmpKind::k16Bit555, false},
                      BmpCase{"Bits16Fields565", fixtures::BmpKind::k16BitFields565, false},
                      BmpCase{"Bits24", fixtures::BmpKind::k24Bit, false},
                      BmpCase{"Bits32", fixtures::BmpKind::k32Bit, false},
                      BmpCase{"Bits32Fields", fixtures::BmpKind::k32BitFields, false},
                      BmpCase{"Rle8", fixtures::BmpKind::kRle8, false},
                      BmpCase{"Rle4", fixtures::BmpKind::kRle4, false},
                      BmpCase{"TopDown", fixtures::BmpKind::k24BitTopDown, false},
                      BmpCase{"CoreHeader", fixtures::BmpKind::k24BitCoreHeader, false},
                      BmpCase{"V5HeaderFields", fixtures::BmpKind::k32BitV5Header, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BmpDecoding, RleDeltaSkipsPixelsAndEndsEarly) {
  // 4 x 3, palette red/green: row 0 (bottom) two green; delta (1, 1); one green; end of bitmap.
  std::string f = "BM";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  // The RLE8 pairs are: (2, 1), a run of two index-1 pixels; (0, 2, 1, 1), a delta of right 1 and
  // up 1; (1, 1), one index-1 pixel; and (0, 1), end of bitmap. The run leaves the cursor at x 2
  // of row 0, and the delta moves it to x 3 of row 1.
  std::string rle = {2, 1, 0, 2, 1, 1, 1, 1, 0, 1};
  // File header: total size, which is 14 + 40 + 8 header and palette bytes plus the RLE data, then
  // reserved, then the pixel data offset of 62.
  put32(14 + 40 + 8 + static_cast<uint32_t>(rle.size()));
  put32(0);
  put32(14 + 40 + 8);
  put32(40), put32(4), put32(3);
  // Planes 1 and bit count 8, each two bytes.
  f += std::string{1, 0, 8, 0};
  // Compression 1 (RLE8), data size, zero resolutions, 2 palette colours, 0 important colours.
  put32(1), put32(static_cast<uint32_t>(rle.size())), put32(0), put32(0), put32(2), put32(0);
  f += std::string{0, 0, '\xFF', 0, 0, '\xFF', 0, 0};  // red, green (B G R 0)
  f += rle;
  platform::Bitmap got;
  ASSERT_EQ(FailureText(platform::DecodeBmp(Bytes(f), f.size(), got)), "");
  ASSERT_EQ(got.Width(), 4);
  const uint32_t red = 0xFF0000, green = 0x00FF00;
  // File row 0 is the bottom row; the delta moved to x 3 of file row 1, i.e. picture row 1.
  EXPECT_EQ(got.Pixel(0, 2), green);
  EXPECT_EQ(got.Pixel(1, 2), green);
  // Pixels the delta and the end skip are expected to read as palette index 0, which is red.
  EXPECT_EQ(got.Pixel(2, 2), red);
  EXPECT_EQ(got.Pixel(3, 1), green);
  EXPECT_EQ(got.Pixel(0, 1), red);
  EXPECT_EQ(got.Pixel(0, 0), red);
}

struct G3Case {
  const char* name;
  bool twoD;
  bool lsbFirst;
  const char* extension;
  int dpiY;
};

class RawG3Decoding : public ::testing::TestWithParam<G3Case> {};

// 1728 pixels is the standard G3 line width. The horizontal resolution is fixed at 204, and the
// vertical one follows the extension in either case: 'f' gives 196 and 'n' gives 98.
TEST_P(RawG3Decoding, DecodesPageAtFaxResolution) {
  TempDir dir;
  Picture want = fixtures::BilevelPattern(1728, 300);
  std::filesystem::path path = dir / (std::string("fax") + GetParam().extension);
  fixtures::WriteFile(path, fixtures::RawG3Bytes(want, GetParam().twoD, GetParam().lsbFirst));
  platform::Bitmap got;
  platform::ImageReader reader;
  reader.AttachedBitmap(&got);
  // The load yields the file's page count, 1 for raw fax data; value_or(-1) makes a failed load
  // show as -1.
  EXPECT_EQ(reader.LoadFromFileTIFF(path.string()).value_or(-1), 1);
  EXPECT_EQ(Differences(got, want), 0);
  EXPECT_EQ(reader.Params.DpiX, 204);
  EXPECT_EQ(reader.Params.DpiY, GetParam().dpiY);
}

INSTANTIATE_TEST_SUITE_P(CodingsAndBitOrders, RawG3Decoding,
                         ::testing::Values(G3Case{"FineMh", false, false, ".g3f", 196},
                                           G3Case{"NormalMh", false, false, ".G3N", 98},
                                           G3Case{"FineMrLsbFirst", true, true, ".G3F", 196},
                                           G3Case{"NormalMhLsbFirst", false, true, ".g3n", 98},
                                           G3Case{"FineMr", true, false, ".G3F", 196}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TiffDecoding, PagesOfEveryKindWithTheirOwnResolution) {
  TempDir dir;
  Picture colour = fixtures::EightColourPattern(70, 45);
  Picture bilevel = fixtures::BilevelPattern(400, 90);
  Picture grey = fixtures::MakePicture(61, 37, [](int x, int y) {
    return 0x010101u * static_cast<uint32_t>((x * 7 + y * 5) % 256);
  });
  std::vector<fixtures::TiffPage> pages = {
      {bilevel, COMPRESSION_CCITTFAX4, true, false, 204, 196},
      {colour, COMPRESSION_LZW, false, true, 300, 300},
      {colour, COMPRESSION_ADOBE_DEFLATE, false, false, 118.11f, 47.24f, RESUNIT_CENTIMETER},
      {colour, COMPRESSION_JPEG, false, false, 150, 150},
      {bilevel, COMPRESSION_CCITTFAX3, true, false, 204, 98, RESUNIT_INCH, GROUP3OPT_2DENCODING},
      {colour, COMPRESSION_NONE, false, false},
      // One Deflate strip of 8-bit grey or RGB: kept as it is for the print document, its pixels
      // decoded only when asked for.
      {.picture = grey,
       .compression = COMPRESSION_ADOBE_DEFLATE,
       .resolutionX = 300,
       .resolutionY = 300,
       .grey = true,
       .predictor = PREDICTOR_HORIZONTAL,
       .oneStrip = true},
      {.picture = colour,
       .compression = COMPRESSION_ADOBE_DEFLATE,
       .resolutionX = 300,
       .resolutionY = 300,
       .predictor = PREDICTOR_HORIZONTAL,
       .oneStrip = true},
      {.picture = colour, .compression = COMPRESSION_DEFLATE, .oneStrip = true},
      // Black and white in one bit, 0 black, as the HQ engine writes text pages: kept too.
      {.picture = bilevel,
       .compression = COMPRESSION_ADOBE_DEFLATE,
       .bilevel = true,
       .oneStrip = true,
       .blackIsZero = true},
      // Not as a PDF reads them: 1 black, or the strip stored in the other bit order.
      {.picture = bilevel,
       .compression = COMPRESSION_ADOBE_DEFLATE,
       .bilevel = true,
       .oneStrip = true},
      {.picture = bilevel,
       .compression = COMPRESSION_ADOBE_DEFLATE,
       .bilevel = true,
       .fillOrder = FILLORDER_LSB2MSB,
       .oneStrip = true,
       .blackIsZero = true},
      {.picture = grey,
       .compression = COMPRESSION_ADOBE_DEFLATE,
       .fillOrder = FILLORDER_LSB2MSB,
       .grey = true,
       .oneStrip = true},
  };
  // The rows match pages by index. Row 2 comes from centimetres: 118.11 x 2.54 is 300 and 47.24 x
  // 2.54 is 119.99, so 120. JPEG needs a tolerance of 40. Pages without a resolution give 0.
  // Single Flate strips of grey, RGB or 1-bit black-is-zero are kept with 1, 3 or 1 sample; the
  // others are decoded at once.
  struct Expect {
    int dpiX, dpiY, tolerance;
    int keptSamples;  // the Flate data kept undecoded: samples per pixel; 0: decoded at once
    int keptBits = 8;
  } expect[] = {{204, 196, 0, 0}, {300, 300, 0, 0}, {300, 120, 0, 0}, {150, 150, 40, 0},
                {204, 98, 0, 0},  {0, 0, 0, 0},     {300, 300, 0, 1}, {300, 300, 0, 3},
                {0, 0, 0, 3},     {0, 0, 0, 1, 1},  {0, 0, 0, 0},     {0, 0, 0, 0},
                {0, 0, 0, 0}};
  std::filesystem::path path = dir / "pages.tif";
  fixtures::WriteTiff(path, pages);

  platform::Bitmap got;
  platform::ImageReader reader;
  reader.AttachedBitmap(&got);
  for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
    SCOPED_TRACE(i);
    reader.Params.ImageIndex = i;
    // Each load returns the page count of the whole file, 13, whatever ImageIndex is.
    EXPECT_EQ(reader.LoadFromFileTIFF(path.string()).value_or(-1), static_cast<int>(pages.size()));
    const platform::EncodedImage* kept = got.Encoded();
    const bool flate = kept && kept->mimeType == platform::kFlateImage;
    // A decoded page is compared as 0 samples and 8 bits, which matches the Expect defaults, so
    // only kept pages need other values.
    EXPECT_EQ(flate ? kept->samples : 0, expect[i].keptSamples);
    EXPECT_EQ(flate ? kept->bits : 8, expect[i].keptBits);
    EXPECT_EQ(got.Decoded(), !flate);
    // Differences reads every pixel, and the next check expects that reading to have decoded any
    // kept Flate data.
    EXPECT_EQ(Differences(got, pages[i].picture, expect[i].tolerance), 0);
    EXPECT_TRUE(got.Decoded());
    EXPECT_EQ(reader.Params.DpiX, expect[i].dpiX);
    EXPECT_EQ(reader.Params.DpiY, expect[i].dpiY);
  }
}

TEST(JpegAndGifDecoding, DecodeAndKeepJpegBytes) {
  TempDir dir;
  // Red is x*4 (at most 252), green y*5 (at most 235), blue 128: smooth gradients, so quality 95
  // stays within 12.
  Picture photo = fixtures::MakePicture(64, 48, [](int x, int y) {
    return static_cast<uint32_t>((x * 4) << 16 | (y * 5) << 8 | 128);
  });
  std::string jpeg = fixtures::JpegBytes(photo, 95);
  fixtures::WriteFile(dir / "a.jpg", jpeg);
  platform::Bitmap got;
  platform::ImageReader reader;
  reader.AttachedBitmap(&got);
  ASSERT_EQ(FailureText(reader.LoadFromFileJpeg((dir / "a.jpg").string())), "");
  EXPECT_EQ(Differences(got, photo, 12), 0);
  ASSERT_NE(got.Encoded(), nullptr);
  EXPECT_EQ(got.Encoded()->mimeType, "image/jpeg");
  // The kept JPEG data must be byte for byte the file read, not a re-encoding.
  EXPECT_EQ(*got.Encoded()->data, jpeg);

  Picture eight = fixtures::EightColourPattern(33, 21);
  // The same bitmap is reused, so a null Encoded() also shows that loading a GIF drops the JPEG
  // bytes kept before.
  for (bool interlaced : {false, true}) {
    fixtures::WriteFile(dir / "a.gif", fixtures::GifBytes(eight, interlaced));
    ASSERT_EQ(FailureText(reader.LoadFromFileGIF((dir / "a.gif").string())), "");
    EXPECT_EQ(Differences(got, eight), 0) << "interlaced " << interlaced;
    EXPECT_EQ(got.Encoded(), nullptr);
  }
  // Transparent pixels show the paper.
  Picture withHoles =
      fixtures::MakePicture(8, 8, [](int x, int) { return x < 4 ? 0xFF0000u : 0x0000FFu; });
  fixtures::WriteFile(dir / "t.gif", fixtures::GifBytes(withHoles, false, 1));
  ASSERT_EQ(FailureText(reader.LoadFromFileGIF((dir / "t.gif").string())), "");
  // The expectations require the left half to stay red and the right half, written with the third
  // GifBytes argument, to read as white.
  EXPECT_EQ(got.Pixel(0, 0), 0xFF0000u);
  EXPECT_EQ(got.Pixel(7, 7), 0xFFFFFFu);
}

// Damaged files of each kind: every one fails with a text naming the kind of file, none crashes.
TEST(DamagedFiles, FailWithAnErrorText) {
  TempDir dir;
  Picture colour = fixtures::EightColourPattern(60, 40);
  Picture bilevel = fixtures::BilevelPattern(1728, 120);
  fixtures::WriteTiff(dir / "good.tif", {{colour, COMPRESSION_LZW}, {colour, COMPRESSION_LZW}});
  std::string tiff = fixtures::ReadFile(dir / "good.tif");
  std::string jpeg = fixtures::JpegBytes(colour);
  std::string gif = fixtures::GifBytes(colour, false);
  std::string bmp = fixtures::BmpBytes(colour, fixtures::BmpKind::k24Bit);
  std::string garbage(5000, '\0');
  // Deterministic filler, the same on every run, so a failure can be reproduced.
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919) >> 3);

  struct Case {
    const char* name;
    std::string bytes;
    const char* file;
    const char* kind;
  } cases[] = {
      {"truncated bmp", bmp.substr(0, bmp.size() / 2), "x.bmp", "Bitmap file"},
      {"bmp header only", bmp.substr(0, 20), "x.bmp", "Bitmap file"},
      {"truncated jpeg", jpeg.substr(0, jpeg.size() / 2), "x.jpg", "JPEG file"},
      {"jpeg without start", jpeg.substr(100), "x.jpg", "JPEG file"},
      {"truncated gif", gif.substr(0, gif.size() / 2), "x.gif", "GIF file"},
      {"gif signature only", gif.substr(0, 6), "x.gif", "GIF file"},
      {"truncated tiff", tiff.substr(0, tiff.size() / 2), "x.tif", "TIFF file"},
      {"tiff header only", tiff.substr(0, 8), "x.tif", "TIFF file"},
      {"noise as fax", garbage, "x.g3f", "G3 fax file"},
      {"empty fax", "", "x.g3n", "G3 fax file"},
  };
  platform::Bitmap got;
  platform::ImageReader reader;
  reader.AttachedBitmap(&got);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path path = dir / c.file;
    fixtures::WriteFile(path, c.bytes);
    std::string ext = path.extension().string();
    std::optional<platform::Error> error;
    // Bitmaps load through Bitmap::LoadFromFile; the fax extensions go through the TIFF loader
    // like TIFF files.
    if (ext == ".bmp") error = platform::ErrorOf(got.LoadFromFile(path.string()));
    if (ext == ".jpg") error = platform::ErrorOf(reader.LoadFromFileJpeg(path.string()));
    if (ext == ".gif") error = platform::ErrorOf(reader.LoadFromFileGIF(path.string()));
    if (ext == ".tif" || ext == ".g3f" || ext == ".g3n") {
      reader.Params.ImageIndex = 0;
      error = platform::ErrorOf(reader.LoadFromFileTIFF(path.string()));
    }
    if (!error) {
      ADD_FAILURE() << "no error raised";
      // Skipping on a missing error keeps the check below from dereferencing an empty optional.
      continue;
    }
    // rfind(kind, 0) == 0 checks that the text starts with the kind's name.
    EXPECT_EQ(error->text.rfind(c.kind, 0), 0u) << error->text;
  }
  // A damaged Deflate strip that is kept undecoded fails when its pixels are asked for: they stay
  // white, and asking whether they could be decoded tells the failure, every time.
  fixtures::WriteTiff(
      dir / "flate.tif",
      {{.picture = colour, .compression = COMPRESSION_ADOBE_DEFLATE, .oneStrip = true}});
  std::string flate = fixtures::ReadFile(dir / "flate.tif");
  uint64_t* offsets = nullptr;
  TIFF* tif = TIFFOpen((dir / "flate.tif").c_str(), "r");
  // libtiff returns a pointer into its own data, so the first offset is copied before TIFFClose.
  ASSERT_TRUE(tif && TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets));
  const std::size_t strip = static_cast<std::size_t>(offsets[0]);
  TIFFClose(tif);
  // Bytes from strip + 2 are altered, leaving the two-byte zlib header intact, so the load accepts
  // and keeps the strip and the damage shows only when decoding.
  for (std::size_t i = strip + 2; i < strip + 40; ++i)
    flate[i] = static_cast<char>(flate[i] ^ 0x5A);
  fixtures::WriteFile(dir / "flate.tif", flate);
  reader.Params.ImageIndex = 0;
  EXPECT_EQ(reader.LoadFromFileTIFF((dir / "flate.tif").string()).value_or(-1), 1);
  EXPECT_FALSE(got.Decoded());
  EXPECT_EQ(got.Pixel(0, 0), 0xFFFFFFu);
  // Asked twice, so a failure on the first decode must not turn into success on the second.
  for (int ask = 0; ask < 2; ++ask) {
    const platform::Result<void> decoded = got.Decode();
    ASSERT_FALSE(decoded.ok()) << "no error raised";
    EXPECT_EQ(decoded.error().text.rfind("TIFF file", 0), 0u) << decoded.error().text;
  }
  // A page index beyond the file's pages is an error too.
  reader.Params.ImageIndex = 2;
  EXPECT_FALSE(reader.LoadFromFileTIFF((dir / "good.tif").string()).ok());
  // A truncated fax keeps the lines it holds, as a fax machine prints them.
  std::string fax = fixtures::RawG3Bytes(bilevel, false, false);
  fixtures::WriteFile(dir / "cut.g3f", fax.substr(0, fax.size() / 2));
  reader.Params.ImageIndex = 0;
  EXPECT_EQ(reader.LoadFromFileTIFF((dir / "cut.g3f").string()).value_or(-1), 1);
  EXPECT_GT(got.Height(), 30);
  EXPECT_LT(got.Height(), 120);
}

TEST(OversizedPictures, AreRefusedBeforeAllocating) {
  Picture small = fixtures::EightColourPattern(40, 40);
  std::string bmp = fixtures::BmpBytes(small, fixtures::BmpKind::kRle8);
  platform::Bitmap got;
  // A 40 x 40 picture has 1600 pixels, above the limit of 1000 passed as the fourth argument, so
  // both decoders refuse.
  EXPECT_FALSE(platform::DecodeBmp(Bytes(bmp), bmp.size(), got, 1000).ok());
  std::string jpeg = fixtures::JpegBytes(small);
  EXPECT_FALSE(platform::DecodeJpeg(Bytes(jpeg), jpeg.size(), got, 1000).ok());
}

// A picture larger than the page needs is decoded keeping every n-th pixel of every n-th row
// (JPEG: in eighths, as libjpeg scales), so its memory follows the page; it keeps its size in the
// file for the layout. What still would not fit is refused with a text that says so.
TEST(PageSizedDecoding, KeepsEveryNthPixelAndTheSizeInTheFile) {
  TempDir dir;
  // 400 x 300 pixels whose colour names their place.
  const Picture picture = fixtures::MakePicture(400, 300, [](int x, int y) {
    // For example, (300, 5) gives 0x2C0510: red 300 % 256 = 0x2C, green 5, the high nibble of blue
    // 300 / 256 = 1, the low nibble 0.
    return static_cast<uint32_t>((x % 256) << 16 | (y % 256) << 8 | (x / 256) << 4 | (y / 256));
  });
  fixtures::WriteTiff(dir / "p.tif", {{picture, COMPRESSION_LZW}});
  // Pages stored in one strip, of several encodings, some shown turned (the stored rows are
  // flipped when shown); a wide one is converted in pieces.
  const Picture wide = fixtures::MakePicture(5001, 12, [](int x, int y) {
    // Red is x % 256, green y, blue x / 256, so each of the 5001 columns has its own colour.
    return static_cast<uint32_t>((x % 256) << 16 | y << 8 | (x / 256));
  });
  auto tiff = [&](const fixtures::TiffPage& page) {
    fixtures::WriteTiff(dir / "one.tif", {page});
    return fixtures::ReadFile(dir / "one.tif");
  };
  const Picture bilevel = fixtures::BilevelPattern(400, 300);
  struct Case {
    const char* kind;
    std::string bytes;
    int neededSide, width, height;
    bool exact;  // lossless: each kept pixel is the whole picture's pixel at its place
  } cases[] = {
      {"bmp", fixtures::BmpBytes(picture, fixtures::BmpKind::k24Bit), 100, 100, 100, true},
      {"bmp", fixtures::BmpBytes(picture, fixtures::BmpKind::k24Bit), 0, 400, 300, true},
      {"bmp", fixtures::BmpBytes(picture, fixtures::BmpKind::k24Bit), 500, 400, 300, true},
      {"tif", fixtures::ReadFile(dir / "p.tif"), 100, 100, 100, true},
      {"tif", fixtures::ReadFile(dir / "p.tif"), 190, 200, 300, true},
      {"tif", tiff({.picture = picture, .compression = COMPRESSION_LZW, .oneStrip = true}), 100,
       100, 100, true},
      {"tif", tiff({.picture = picture, .compression = COMPRESSION_NONE, .oneStrip = true}), 100,
       100, 100, true},
      {"tif",
       tiff({.picture = picture,
             .compression = COMPRESSION_ADOBE_DEFLATE,
             .grey = true,
             .predictor = PREDICTOR_HORIZONTAL,
             .oneStrip = true}),
       100, 100, 100, true},
      {"tif", tiff({bilevel, COMPRESSION_CCITTFAX4, true}), 100, 100, 100, true},
      {"tif",
       tiff({.picture = picture,
             .compression = COMPRESSION_LZW,
             .oneStrip = true,
             .orientation = ORIENTATION_BOTRIGHT}),
       100, 100, 100, true},
      {"tif",
       tiff({.picture = wide,
             .compression = COMPRESSION_PACKBITS,
             .oneStrip = true,
             .orientation = ORIENTATION_TOPRIGHT}),
       100, 101, 12, true},
      {"tif",
       tiff({.picture = wide,
             .compression = COMPRESSION_PACKBITS,
             .oneStrip = true,
             .orientation = ORIENTATION_BOTLEFT}),
       1700, 2501, 12, true},
      {"jpg", fixtures::JpegBytes(picture), 100, 150, 113, false},
      {"jpg", fixtures::JpegBytes(picture), 0, 400, 300, false},
  };
  for (const Case& c : cases) {
    // &c - cases is the case's index, which tells apart cases of the same kind and side.
    SCOPED_TRACE(std::string(c.kind) + " for " + std::to_string(c.neededSide) + ", " +
                 std::to_string(&c - cases));
    // dpiX and dpiY are filled only by the TIFF decoder and are not checked here.
    auto decode = [&](int neededSide, platform::Bitmap& into) {
      int dpiX = 0, dpiY = 0;
      const std::string kind = c.kind;
      std::string failure;
      if (kind == "bmp") {
        failure = FailureText(platform::DecodeBmp(Bytes(c.bytes), c.bytes.size(), into,
                                                  platform::kDefaultMaxPixels, neededSide));
      } else if (kind == "tif") {
        failure =
            FailureText(platform::DecodeTiffPage(Bytes(c.bytes), c.bytes.size(), 0, into, dpiX,
                                                 dpiY, platform::kDefaultMaxPixels, neededSide));
      } else {
        failure = FailureText(platform::DecodeJpeg(Bytes(c.bytes), c.bytes.size(), into,
                                                   platform::kDefaultMaxPixels, neededSide));
      }
      EXPECT_EQ(failure, "");
    };
    platform::Bitmap got, whole;
    decode(c.neededSide, got);
    // A decode with side 0 keeps everything and is the reference; the reduced bitmap must report
    // that full size as its source size.
    decode(0, whole);
    EXPECT_EQ(got.Width(), c.width);
    EXPECT_EQ(got.Height(), c.height);
    EXPECT_EQ(got.SourceWidth(), whole.Width());
    EXPECT_EQ(got.SourceHeight(), whole.Height());
    // Skipped for lossy JPEG, and when the size is already wrong, since the indexes below would
    // then not match.
    if (!c.exact || got.Width() != c.width || got.Height() != c.height) continue;
    const int kx = platform::ReductionFor(whole.Width(), c.neededSide);
    const int ky = platform::ReductionFor(whole.Height(), c.neededSide);
    int wrong = 0;
    for (int y = 0; y < got.Height(); ++y)
      for (int x = 0; x < got.Width(); ++x) wrong += got.Pixel(x, y) != whole.Pixel(x * kx, y * ky);
    EXPECT_EQ(wrong, 0);
  }
  // A Deflate strip the page needs whole is still kept as it is for the print document.
  platform::Bitmap kept;
  const std::string flate = tiff({.picture = picture,
                                  .compression = COMPRESSION_ADOBE_DEFLATE,
                                  .grey = true,
                                  .oneStrip = true});
  int dpiX = 0, dpiY = 0;
  // Side 500 exceeds both 400 and 300, so nothing is dropped and the strip can stay undecoded.
  ASSERT_EQ(FailureText(platform::DecodeTiffPage(Bytes(flate), flate.size(), 0, kept, dpiX, dpiY,
                                                 platform::kDefaultMaxPixels, 500)),
            "");
  ASSERT_NE(kept.Encoded(), nullptr);
  EXPECT_EQ(kept.Encoded()->mimeType, platform::kFlateImage);
  EXPECT_FALSE(kept.Decoded());

  // A GIF through the reader, which is told the page's size as the printer does.
  fixtures::WriteFile(dir / "p.gif",
                      fixtures::GifBytes(fixtures::EightColourPattern(400, 300), false));
  platform::Bitmap got;
  platform::ImageReader reader;
  reader.AttachedBitmap(&got);
  // The reader passes NeededSide to the GIF decoder, giving 100 x 100 from 400 x 300 as for the
  // bitmap.
  reader.Params.NeededSide = 100;
  ASSERT_EQ(FailureText(reader.LoadFromFileGIF((dir / "p.gif").string())), "");
  EXPECT_EQ(got.Width(), 100);
  EXPECT_EQ(got.Height(), 100);
  EXPECT_EQ(got.SourceWidth(), 400);

  // Still too large at the page's size: refused, naming the picture's size.
  const std::string bmp =
      fixtures::BmpBytes(fixtures::EightColourPattern(400, 300), fixtures::BmpKind::kRle8);
  const std::optional<platform::Error> refused =
      platform::ErrorOf(platform::DecodeBmp(Bytes(bmp), bmp.size(), got, 5000, 100));
  ASSERT_TRUE(refused) << "not refused";
  EXPECT_NE(refused->text.find("400 x 300 pixels"), std::string::npos) << refused->text;
}

}  // namespace
