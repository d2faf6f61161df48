#include <gtest/gtest.h>

#include <string>

#include "platform/Path.h"

namespace {

TEST(Path, JoinsAndFindsTheExtensionOfItsLastElement) {
  struct Case {
    std::string folder, name, joined, extension;
  };
  const Case cases[] = {
      {"/srv/app/", "Temp", "/srv/app/Temp", ""},
      {"/srv/app", "printfile.PDF", "/srv/app/printfile.PDF", ".PDF"},
      {"/srv/v1.2/", "noext", "/srv/v1.2/noext", ""},  // a dot in a folder is no extension
      {"", "Spoolwatcher.ini", "Spoolwatcher.ini", ".ini"},
      {"//", "a.b.tif", "//a.b.tif", ".tif"},
  };
  for (const Case& c : cases) {
    const platform::Path joined = platform::Path(c.folder) / c.name;
    EXPECT_EQ(c.joined, joined.Native()) << c.folder << " + " << c.name;
    EXPECT_EQ(c.extension, joined.Extension()) << c.joined;
  }
}

// A name that is no valid UTF-8 reaches the log and comes back as the same bytes.
TEST(Path, AnyFileNameSurvivesTheLogsText) {
  const platform::Path odd("/in/caf\xE9 \xFF.txt");
  EXPECT_EQ(odd, platform::Path::FromUtf16(odd.Utf16()));
  EXPECT_EQ(u"/in/\u00e9t\u00e9.pdf", platform::Path("/in/\xC3\xA9t\xC3\xA9.pdf").Utf16());
}

}  // namespace
