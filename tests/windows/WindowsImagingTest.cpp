// The picture decoders on the Windows Imaging Component and the shared bitmap and G3 fax decoders,
// on files written here byte by byte and the program's own test picture: the pixels, the pages
// and their resolution, the size the page needs, and the refusals the other system gives for the
// same files.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "PictureFiles.h"
#include "platform/Bitmap.h"
#include "platform/Files.h"
#include "platform/ImageReader.h"
#include "platform/StripChecksum.h"

namespace {

using fixtures::Picture;

Picture EightColours(int width, int height) {
  return fixtures::EightColourPattern(width, height);
}

class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    path_ = std::wstring(base) + L"spoolwatch-imaging-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((path_ + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        DeleteFileW((path_ + L"\\" + found.cFileName).c_str());
      } while (FindNextFileW(find, &found));
      FindClose(find);
    }
    RemoveDirectoryW(path_.c_str());
  }
  // Writes the file and gives its path in UTF-8.
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::string path(path_.begin(), path_.end());
    path += "\\" + name;
    EXPECT_TRUE(platform::WriteFileReplacing(path, bytes.data(), bytes.size())) << path;
    return path;
  }

 private:
  std::wstring path_;
};

const uint8_t* Bytes(const std::string& s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

void ExpectPixels(const platform::Bitmap& got, const Picture& want) {
  ASSERT_EQ(got.Width(), want.width);
  ASSERT_EQ(got.Height(), want.height);
  int wrong = 0;
  for (int y = 0; y < want.height; ++y) {
    for (int x = 0; x < want.width; ++x) {
      if (got.Pixel(x, y) != want.At(x, y) && ++wrong <= 3) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << got.Pixel(x, y)
                      << " instead of " << want.At(x, y);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace

TEST(WindowsImaging, TiffPagesWithTheirOwnSizeAndResolution) {
  TempFolder dir;
  const Picture first = EightColours(60, 40);
  const Picture second = EightColours(31, 17);
  const Picture third = EightColours(45, 45);
  const std::string tiff = winpictures::TiffBytes({{first, 300, 300, 2},
                                                   {second, 80, 40, 3},  // per centimetre
                                                   {third, 0, 0, 2}});
  const std::string path = dir.Write("three.tif", tiff);
  platform::Bitmap got;
  platform::ImageReader reader;
  reader.AttachedBitmap(&got);
  struct {
    const Picture& picture;
    int dpiX, dpiY;
  } pages[] = {{first, 300, 300}, {second, 203, 102}, {third, 0, 0}};
  for (int page = 0; page < 3; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    reader.Params.ImageIndex = page;
    const platform::Result<int> count = reader.LoadFromFileTIFF(path);
    ASSERT_TRUE(count) << count.error().text;
    EXPECT_EQ(*count, 3);
    EXPECT_EQ(reader.Params.DpiX, pages[page].dpiX);
    EXPECT_EQ(reader.Params.DpiY, pages[page].dpiY);
    ExpectPixels(got, pages[page].picture);
  }
  // The same from memory; a page beyond the last is an error of the file.
  int dpiX = -1;
  int dpiY = -1;
  ASSERT_EQ(platform::DecodeTiffPage(Bytes(tiff), tiff.size(), 1, got, dpiX, dpiY).value_or(-1), 3);
  EXPECT_EQ(dpiX, 203);
  ExpectPixels(got, second);
  reader.Params.ImageIndex = 3;
  const platform::Result<int> missing = reader.LoadFromFileTIFF(path);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text.rfind("TIFF file", 0), 0u) << missing.error().text;
}

TEST(WindowsImaging, GifOnItsLogicalScreenAndBmpReducedToThePage) {
  TempFolder dir;
  // A frame at (5, 3) of a 40 x 20 screen; one colour of it transparent.
  const Picture frame = fixtures::MakePicture(20, 10, [](int x, int y) {
    return x == 4 ? 0x123456u : ((x + y) % 2 ? 0xFF0000u : 0x0000FFu);
  });
  const std::string gif = winpictures::GifBytes(frame, 40, 20, 5, 3, 0x123456);
  platform::Bitmap got;
  platform::ImageReader reader;
  reader.AttachedBitmap(&got);
  const platform::Result<void> loaded = reader.LoadFromFileGIF(dir.Write("frame.gif", gif));
  ASSERT_TRUE(loaded) << loaded.error().text;
  const Picture onScreen = fixtures::MakePicture(40, 20, [&](int x, int y) {
    const bool inside = x >= 5 && x < 25 && y >= 3 && y < 13;
    const uint32_t c = inside ? frame.At(x - 5, y - 3) : 0xFFFFFFu;
    return c == 0x123456u ? 0xFFFFFFu : c;
  });
  ExpectPixels(got, onScreen);

  // Odd width: rows padded to whole words. Then the page needs 100 pixels a side at most: every
  // 4th column of every 3rd row is kept, and the size in the file stays known.
  const Picture bmp = EightColours(401, 301);
  const std::string bytes = fixtures::BmpBytes(bmp, fixtures::BmpKind::k24Bit);
  ASSERT_TRUE(got.LoadFromFile(dir.Write("odd.bmp", bytes)));
  ExpectPixels(got, bmp);
  ASSERT_TRUE(platform::DecodeBmp(Bytes(bytes), bytes.size(), got, 20000, 100));
  EXPECT_EQ(got.SourceWidth(), 401);
  EXPECT_EQ(got.SourceHeight(), 301);
  ExpectPixels(got,
               fixtures::MakePicture(101, 101, [&](int x, int y) { return bmp.At(x * 4, y * 3); }));
}

// The bitmap decoder is the other system's own; built here, its longs are 32 bits wide.
TEST(WindowsImaging, BmpOfEveryLayoutDecodesEveryPixel) {
  // An odd width exercises row padding; RLE gets runs and absolute stretches.
  const Picture twoColours = fixtures::MakePicture(
      37, 11, [](int x, int y) { return (x * y + x) % 3 ? 0xFFFFFFu : 0x000000u; });
  const Picture colours = EightColours(37, 11);
  using fixtures::BmpKind;
  for (BmpKind kind :
       {BmpKind::k1Bit, BmpKind::k4Bit, BmpKind::k8Bit, BmpKind::k16Bit555,
        BmpKind::k16BitFields565, BmpKind::k24Bit, BmpKind::k32Bit, BmpKind::k32BitFields,
        BmpKind::kRle8, BmpKind::kRle4, BmpKind::k24BitTopDown, BmpKind::k24BitCoreHeader,
        BmpKind::k32BitV5Header}) {
    SCOPED_TRACE("layout " + std::to_string(static_cast<int>(kind)));
    const Picture& want = kind == BmpKind::k1Bit ? twoColours : colours;
    const std::string file = fixtures::BmpBytes(want, kind);
    platform::Bitmap got;
    const platform::Result<void> decoded = platform::DecodeBmp(Bytes(file), file.size(), got);
    ASSERT_TRUE(decoded) << decoded.error().text;
    ExpectPixels(got, want);
  }
}

TEST(WindowsImaging, JpegKeepsItsDataAndIsReducedInEighths) {
  const std::string path = std::string("Z:") + SPOOLWATCH_DATA_DIR + "/TestFile.jpg";
  const std::string file = platform::ReadWholeFile(path).value_or("");
  ASSERT_FALSE(file.empty()) << path;
  platform::Bitmap got;
  platform::ImageReader reader;
  reader.AttachedBitmap(&got);
  const platform::Result<void> loaded = reader.LoadFromFileJpeg(path);
  ASSERT_TRUE(loaded) << loaded.error().text;
  EXPECT_EQ(got.Width(), 827);
  EXPECT_EQ(got.Height(), 1169);
  ASSERT_NE(got.Encoded(), nullptr);
  EXPECT_EQ(got.Encoded()->mimeType, "image/jpeg");
  EXPECT_TRUE(*got.Encoded()->data == file) << "the file's own data, for printers that take it";
  // A grey of the page's text, as libjpeg decodes it (0x8A8A8A), within what IDCTs differ by.
  for (int shift : {0, 8, 16}) {
    const int component = static_cast<int>((got.Pixel(413, 900) >> shift) & 0xFF);
    EXPECT_NEAR(component, 0x8A, 16);
  }
  EXPECT_EQ(got.Pixel(10, 10), 0xFFFFFFu);

  // Two eighths still leave 200 pixels a side: 207 x 293, as libjpeg scales.
  reader.Params.NeededSide = 200;
  ASSERT_TRUE(reader.LoadFromFileJpeg(path));
  EXPECT_EQ(got.Width(), 207);
  EXPECT_EQ(got.Height(), 293);
  EXPECT_EQ(got.SourceWidth(), 827);
  EXPECT_EQ(got.SourceHeight(), 1169);
  // The text survives the reduction: libjpeg's reduced page has 7 % dark pixels.
  int dark = 0;
  for (int y = 0; y < got.Height(); ++y) {
    for (int x = 0; x < got.Width(); ++x) {
      const uint32_t p = got.Pixel(x, y);
      if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 384) ++dark;
    }
  }
  const double share = static_cast<double>(dark) / (got.Width() * got.Height());
  EXPECT_GT(share, 0.035);
  EXPECT_LT(share, 0.14);
}

TEST(WindowsImaging, RawG3FaxAtFaxResolution) {
  TempFolder dir;
  const std::string fax = winpictures::RawG3Bytes(30, 20);
  platform::Bitmap got;
  platform::ImageReader reader;
  reader.AttachedBitmap(&got);
  struct {
    const char* name;
    int dpiY;
  } files[] = {{"page.G3F", 196}, {"page.g3n", 98}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const platform::Result<int> pages = reader.LoadFromFileTIFF(dir.Write(f.name, fax));
    ASSERT_TRUE(pages) << pages.error().text;
    EXPECT_EQ(*pages, 1);
    EXPECT_EQ(reader.Params.DpiX, 204);
    EXPECT_EQ(reader.Params.DpiY, f.dpiY);
    ExpectPixels(got, fixtures::MakePicture(1728, 50, [](int x, int y) {
                   return y < 30 && x >= 64 && x < 128 ? 0u : 0xFFFFFFu;
                 }));
  }
}

// The same limit as on the other system, before a pixel is decoded: the refusal names the size
// in the file and the limit; damaged files fail with a text that names their kind.
TEST(WindowsImaging, HostileAndDamagedPicturesAreRefused) {
  TempFolder dir;
  const Picture small = EightColours(40, 40);
  platform::Bitmap got;
  platform::ImageReader reader;
  reader.AttachedBitmap(&got);
  const std::string hugeBmp = winpictures::BmpHeaderClaiming(100000, 100000);
  const Picture tiny = EightColours(4, 4);
  const std::string hugeGif = winpictures::GifBytes(tiny, 65535, 65535, 0, 0);
  const std::string bmp = fixtures::BmpBytes(small, fixtures::BmpKind::k24Bit);
  const std::string gif = winpictures::GifBytes(small, 40, 40, 0, 0);
  const std::string tiff = winpictures::TiffBytes({{small, 0, 0, 2}, {small, 0, 0, 2}});
  const std::string limit = std::to_string(platform::kDefaultMaxPixels / 1'000'000);

  struct Case {
    const char* name;
    std::string bytes;
    const char* file;
    std::string text;  // the error's text, or its start
    bool whole;
  } cases[] = {
      {"bmp claiming 100000 x 100000", hugeBmp, "huge.bmp",
       "Bitmap file: " + platform::TooLargeText(100000, 100000, platform::kDefaultMaxPixels), true},
      {"gif screen of 65535 x 65535", hugeGif, "huge.gif",
       "GIF file: " + platform::TooLargeText(65535, 65535, platform::kDefaultMaxPixels), true},
      {"tiff page claiming 200000 x 200000", winpictures::TiffClaiming(200000, 200000), "huge.tif",
       "TIFF file: " + platform::TooLargeText(200000, 200000, platform::kDefaultMaxPixels), true},
      {"truncated bmp", bmp.substr(0, bmp.size() / 2), "x.bmp", "Bitmap file", false},
      {"truncated gif", gif.substr(0, gif.size() / 2), "x.gif", "GIF file", false},
      {"gif signature only", gif.substr(0, 6), "y.gif", "GIF file", false},
      {"tiff header only", tiff.substr(0, 8), "x.tif", "TIFF file", false},
      {"png as jpeg", "\x89PNG\r\n\x1A\n", "x.jpg", "JPEG file", false},
      {"empty fax", "", "x.g3n", "G3 fax file", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write(c.file, c.bytes);
    const std::string ext = path.substr(path.size() - 4);
    std::optional<platform::Error> error;
    if (ext == ".bmp") error = platform::ErrorOf(got.LoadFromFile(path));
    if (ext == ".jpg") error = platform::ErrorOf(reader.LoadFromFileJpeg(path));
    if (ext == ".gif") error = platform::ErrorOf(reader.LoadFromFileGIF(path));
    if (ext == ".tif" || ext == ".g3n") {
      reader.Params.ImageIndex = 0;
      error = platform::ErrorOf(reader.LoadFromFileTIFF(path));
    }
    ASSERT_TRUE(error) << "no error raised";
    if (c.whole) {
      EXPECT_EQ(error->text, c.text);
      EXPECT_NE(error->text.find(limit + " million"), std::string::npos);
    } else {
      EXPECT_EQ(error->text.rfind(c.text, 0), 0u) << error->text;
    }
    EXPECT_EQ(error->code, platform::ErrorCode::Damaged) << error->text;
  }
  // Reduced to the page, one row of the file still has to fit the limit, as on the other system.
  reader.Params.ImageIndex = 0;
  reader.Params.NeededSide = 1000;
  const platform::Result<int> wide =
      reader.LoadFromFileTIFF(dir.Write("wide.tif", winpictures::TiffClaiming(400'000'000, 1)));
  ASSERT_FALSE(wide);
  EXPECT_EQ(wide.error().text,
            "TIFF file: " + platform::TooLargeText(400'000'000, 1, platform::kDefaultMaxPixels));
  reader.Params.NeededSide = 0;
  // The limit itself: 40 x 40 pixels pass at 1600 and not at 1599.
  EXPECT_TRUE(platform::DecodeBmp(Bytes(bmp), bmp.size(), got, 1600));
  const platform::Result<void> over = platform::DecodeBmp(Bytes(bmp), bmp.size(), got, 1599);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text, "Bitmap file: " + platform::TooLargeText(40, 40, 1599));
}

// The HQ engine's page checksum, computed here with zlib, is the other system's (libdeflate): the
// standard CRC-32 check value; a strip is read from its place in the file a piece at a time.
TEST(WindowsImaging, StripChecksumIsTheSameCrc32AndChecksPiecesOfAFile) {
  EXPECT_EQ(platform::StripChecksumText("123456789", 9), "Spoolwatch strip CRC-32 cbf43926");
  TempFolder dir;
  // Three pieces and a bit of the reader's 1 MiB, between bytes that are not the strip's.
  std::string strip(3 * (1 << 20) + 12345, '\0');
  for (std::size_t i = 0; i < strip.size(); ++i) strip[i] = static_cast<char>((i * 131) >> 5);
  const std::string path = dir.Write("pages.tif", "head" + strip + "tail");
  platform::StripInFile inFile{path, 4, strip.size(),
                               platform::StripChecksumText(strip.data(), strip.size())};
  const platform::Result<std::string> read = platform::ReadStrip(inFile);
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_TRUE(*read == strip);
  // One byte off, or a strip running past the file's end, is damage.
  inFile.offset = 5;
  const platform::Result<std::string> shifted = platform::ReadStrip(inFile);
  ASSERT_FALSE(shifted);
  EXPECT_EQ(shifted.error().code, platform::ErrorCode::Damaged);
  inFile.offset = 4;
  inFile.size = strip.size() + 100;
  EXPECT_FALSE(platform::ReadStrip(inFile));
}
