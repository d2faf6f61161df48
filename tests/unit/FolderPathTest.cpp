/*
 * Checks that StripTrailingBackslash drops exactly one trailing "/" while a lone root keeps it,
 * and that IsRefusedScanFolder, given a stripped path with one "/" appended, refuses the root,
 * paths made only of separators, and relative paths.
 */
#include <gtest/gtest.h>

#include "kernel/FolderPath.h"

namespace {

TEST(FolderPath, StripTrailingSeparator) {
  struct Case {
    const char16_t* in;
    const char16_t* out;
  };
  const Case cases[] = {
      {u"/", u"/"},  // the root keeps its separator
      {u"", u""},
      {u"//", u"/"},
      {u"/a", u"/a"},
      {u"/a/", u"/a"},
      {u"/a//", u"/a/"},  // only one separator goes
      {u"/srv/in", u"/srv/in"},
      {u"/srv/in/", u"/srv/in"},
      {u"a/", u"a"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripTrailingBackslash(c.in), c.out);
}

TEST(FolderPath, RootIsNeverScanned) {
  // The folder is built as strip, then append one "/". So "/srv/in" and "/srv/in/" both give
  // "/srv/in/", "" gives "/", and "//" gives "//", which is still refused.
  auto folder = [](const char16_t* input) { return StripTrailingBackslash(input) + u"/"; };
  EXPECT_TRUE(IsRefusedScanFolder(folder(u"")));
  EXPECT_TRUE(IsRefusedScanFolder(folder(u"/")));
  EXPECT_TRUE(IsRefusedScanFolder(folder(u"//")));
  EXPECT_TRUE(IsRefusedScanFolder(folder(u"///")));
  EXPECT_TRUE(IsRefusedScanFolder(folder(u"a")));
  EXPECT_FALSE(IsRefusedScanFolder(folder(u"/a")));
  EXPECT_FALSE(IsRefusedScanFolder(folder(u"/a/")));
  EXPECT_EQ(folder(u"/srv/in"), folder(u"/srv/in/"));
}

}  // namespace
