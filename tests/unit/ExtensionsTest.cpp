#include <gtest/gtest.h>

#include "platform/FileName.h"
#include "printing/Extensions.h"

namespace {

TEST(Extensions, ChooseThePrintPath) {
  struct Case {
    const char* name;
    PrintPath path;
  };
  const Case cases[] = {
      {"report.pdf", PrintPath::Pdf},
      {"REPORT.PDF", PrintPath::Pdf},
      {"x.Pd", PrintPath::Pdf},  // a leading part of a listed extension matches
      {"fax.g3f", PrintPath::Bitmap},
      {"fax.G3N", PrintPath::Bitmap},
      {"scan.tif", PrintPath::Bitmap},
      {"scan.tiff", PrintPath::Bitmap},
      {"scan.TIFF", PrintPath::Bitmap},
      {"a.jpg", PrintPath::Bitmap},
      {"a.jpeg", PrintPath::Bitmap},
      {"a.JP", PrintPath::Bitmap},
      {"a.gif", PrintPath::Bitmap},
      {"a.bmp", PrintPath::Bitmap},
      {"notes.txt", PrintPath::Raw},
      {"printfile", PrintPath::Raw},
      {"name.", PrintPath::Raw},                      // a lone dot is shorter than two characters
      {"a.pdf.txt", PrintPath::Raw},                  // only the last extension counts
      {"/tmp/x.pdf/Temp/printfile", PrintPath::Raw},  // a dot in a folder is no extension
      {"/app/Temp/printfile.PDF", PrintPath::Pdf},
      {"job.prn", PrintPath::Raw},
      {"a.F", PrintPath::Raw},
  };
  for (const Case& c : cases) EXPECT_EQ(ChoosePrintPath(c.name), c.path) << c.name;
}

TEST(Extensions, SubstringOfTheWholeList) {
  EXPECT_TRUE(HasExtension(".TIF,.TIFF,.G3N,.G3F", "a.ti"));
  EXPECT_TRUE(HasExtension(".TIF,.TIFF,.G3N,.G3F", "a.tif,"));  // even across a comma
  EXPECT_FALSE(HasExtension(".TIF,.TIFF", "a.G3N"));
  EXPECT_FALSE(HasExtension("", "a.pdf"));
}

// The one parser behind the print path and the temporary file's name, in both encodings.
TEST(Extensions, ExtensionOfTheLastPathElementOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"/in/Report.Pdf", ".Pdf"},
      {"/in.d/printfile", ""},
      {"a.tar.gz", ".gz"},
      {"name.", "."},
      {"noext", ""},
      {"/x.y/z.tif", ".tif"},
  };
  for (const auto& [path, ext] : cases) {
    EXPECT_EQ(platform::ExtensionOf(std::string_view(path)), ext) << path;
    const std::u16string wide(path, path + std::char_traits<char>::length(path));
    const std::u16string wideExt(ext, ext + std::char_traits<char>::length(ext));
    EXPECT_EQ(platform::ExtensionOf(std::u16string_view(wide)), wideExt) << path;
  }
  EXPECT_EQ(platform::UpperExtensionOf("/in/scan.Tiff"), ".TIFF");
}

}  // namespace
