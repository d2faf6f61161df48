#include <gtest/gtest.h>

#include "printing/Extensions.h"

namespace {

enum class Path { Pdf, Bitmap, Raw };

Path Dispatch(const char* name) {
  if (HasExtension(kPdfExtensions, name)) return Path::Pdf;
  if (HasExtension(kGraphicsExtensions, name)) return Path::Bitmap;
  return Path::Raw;
}

TEST(Extensions, ChooseThePrintPath) {
  struct Case {
    const char* name;
    Path path;
  };
  const Case cases[] = {
      {"report.pdf", Path::Pdf},
      {"REPORT.PDF", Path::Pdf},
      {"x.Pd", Path::Pdf},  // a leading part of a listed extension matches
      {"fax.g3f", Path::Bitmap},
      {"fax.G3N", Path::Bitmap},
      {"scan.tif", Path::Bitmap},
      {"scan.tiff", Path::Bitmap},
      {"scan.TIFF", Path::Bitmap},
      {"a.jpg", Path::Bitmap},
      {"a.jpeg", Path::Bitmap},
      {"a.JP", Path::Bitmap},
      {"a.gif", Path::Bitmap},
      {"a.bmp", Path::Bitmap},
      {"notes.txt", Path::Raw},
      {"printfile", Path::Raw},
      {"name.", Path::Raw},                      // a lone dot is shorter than two characters
      {"a.pdf.txt", Path::Raw},                  // only the last extension counts
      {"/tmp/x.pdf/Temp/printfile", Path::Raw},  // a dot in a folder is no extension
      {"/app/Temp/printfile.PDF", Path::Pdf},
      {"job.prn", Path::Raw},
      {"a.F", Path::Raw},
  };
  for (const Case& c : cases) EXPECT_EQ(Dispatch(c.name), c.path) << c.name;
}

TEST(Extensions, SubstringOfTheWholeList) {
  EXPECT_TRUE(HasExtension(".TIF,.TIFF,.G3N,.G3F", "a.ti"));
  EXPECT_TRUE(HasExtension(".TIF,.TIFF,.G3N,.G3F", "a.tif,"));  // even across a comma
  EXPECT_FALSE(HasExtension(".TIF,.TIFF", "a.G3N"));
  EXPECT_FALSE(HasExtension("", "a.pdf"));
}

}  // namespace
