// Page layout of bitmap printing: orientation, page size in dots, target rectangle and scale,
// the text note's place and variables, the watermark's rectangle.
#include <gtest/gtest.h>

#include <limits>

#include "platform/Clock.h"
#include "platform/Text.h"
#include "printing/PageLayout.h"
#include "printing/TextNote.h"

namespace {

PageLayoutInput A4At600(int32_t w, int32_t h, int32_t border) {
  PageLayoutInput in;
  in.bitmapWidth = w;
  in.bitmapHeight = h;
  in.printerDpiX = in.printerDpiY = 600;
  in.pageWidthMm = 210;
  in.pageHeightMm = 297;
  in.border = border;
  return in;
}

TEST(BitmapLayout, SmallJpegPrintsAtNaturalSizeInLandscape) {
  PageLayout l = LayOutPage(A4At600(1200, 800, 50));
  EXPECT_TRUE(l.landscape);
  EXPECT_EQ(l.pageWidth, 7015);
  EXPECT_EQ(l.pageHeight, 4960);
  EXPECT_EQ(l.target, (LayoutRect{50, 50, 1250, 850}));
  EXPECT_DOUBLE_EQ(l.scale, 1.0);
  EXPECT_EQ(ScaleFactorLine(l.scale, l.landscape),
            "Bitmap to be printed with scale factor 1.000000 in landscape orientation");
}

TEST(BitmapLayout, FitToPageEnlargesKeepingTheAspect) {
  PageLayoutInput in = A4At600(1200, 800, 50);
  in.fitToPage = true;
  PageLayout l = LayOutPage(in);
  EXPECT_EQ(l.target, (LayoutRect{50, 50, 6965, 4660}));
  EXPECT_DOUBLE_EQ(l.scale, 5.7625);
}

// A picture far longer than high, shrunk to the page, keeps at least one dot on its short side:
// a side of 0 dots would fail the file at every pass.
TEST(BitmapLayout, AShrunkSideIsAtLeastOneDot) {
  struct Case {
    int32_t w, h;
  };
  for (const Case c : {Case{40000, 8}, Case{8, 40000}, Case{100000, 1}}) {
    PageLayoutInput in = A4At600(c.w, c.h, 10);
    in.fitToPage = true;
    const PageLayout l = LayOutPage(in);
    EXPECT_TRUE(l.Printable()) << c.w << "x" << c.h;
    EXPECT_GE(l.target.right - l.target.left, 1) << c.w << "x" << c.h;
    EXPECT_GE(l.target.bottom - l.target.top, 1) << c.w << "x" << c.h;
  }
}

TEST(BitmapLayout, TiffAt300DpiIsShrunkByItsOwnResolution) {
  PageLayoutInput in = A4At600(2480, 3508, 0);
  in.resolutionX = in.resolutionY = 300;
  PageLayout l = LayOutPage(in);
  EXPECT_DOUBLE_EQ(l.factorX, 2.0);
  EXPECT_DOUBLE_EQ(l.factorY, 2.0);
  EXPECT_EQ(l.naturalWidth, 4960);
  EXPECT_EQ(l.naturalHeight, 7016);
  EXPECT_FALSE(l.landscape);
  EXPECT_EQ(l.pageWidth, 4960);
  EXPECT_EQ(l.pageHeight, 7015);
  EXPECT_EQ(l.target, (LayoutRect{0, 0, 4959, 7015}));
  EXPECT_EQ(ScaleFactorLine(l.scale, l.landscape),
            "Bitmap to be printed with scale factor 0.999857 in portrait orientation");
}

TEST(BitmapLayout, OrientationFlags) {
  struct Case {
    int32_t w, h;
    bool forceLandscape, forcePortrait, landscape;
  } cases[] = {
      {1200, 800, false, false, true},   {800, 1200, false, false, false},
      {800, 1200, true, false, true},    {1200, 800, false, true, false},
      {800, 1200, true, true, false},    {1000, 1000, true, false, true},
      {1000, 1000, false, false, false},
  };
  for (const Case& c : cases) {
    PageLayoutInput in = A4At600(c.w, c.h, 0);
    in.forceLandscape = c.forceLandscape;
    in.forcePortrait = c.forcePortrait;
    EXPECT_EQ(LayOutPage(in).landscape, c.landscape) << c.w << "x" << c.h;
  }
}

TEST(BitmapLayout, NeverScaleKeepsNaturalSizeOffThePage) {
  PageLayoutInput in = A4At600(9000, 12000, 10);
  in.neverScale = true;
  PageLayout l = LayOutPage(in);
  EXPECT_EQ(l.target, (LayoutRect{10, 10, 9010, 12010}));
  EXPECT_DOUBLE_EQ(l.scale, 1.0);
  in.neverScale = false;
  l = LayOutPage(in);
  EXPECT_LE(l.target.right, l.pageWidth - 10);
  EXPECT_LE(l.target.bottom, l.pageHeight - 10);
}

TEST(BitmapLayout, FaxPagesUseTheirOwnAspect) {
  // 1728 x 1100 at 204 x 98 dpi: each line stands for twice the height of a fine line.
  PageLayoutInput in = A4At600(1728, 1100, 0);
  in.resolutionX = 204;
  in.resolutionY = 98;
  PageLayout l = LayOutPage(in);
  EXPECT_EQ(l.naturalWidth, static_cast<int32_t>(1728 * (600.0 / 204)));
  EXPECT_EQ(l.naturalHeight, static_cast<int32_t>(1100 * (600.0 / 98)));
  EXPECT_FALSE(l.landscape);
}

TEST(BitmapLayout, PageSizeMultipliesBeforeDividing) {
  EXPECT_EQ(DotsOf(600, 210), 4960);  // 1260000 / 254
  EXPECT_EQ(DotsOf(300, 297), 3507);
  EXPECT_EQ(DotsOf(203, 100), 799);  // 203000 / 254 = 799.2; (203 / 254) * 1000 would be 0
}

TEST(BitmapLayout, ExtremeValuesAreHeldAndUnprintablePagesAreTold) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    const char* what;
    int32_t w, h, resolution, dpi, widthMm, heightMm, border;
    bool neverScale;
    bool printable;
  } cases[] = {
      {"ordinary picture", 1200, 800, 0, 600, 210, 297, 50, false, true},
      {"channel dpi 0 (printer check never ran)", 1200, 800, 0, 0, 210, 297, 0, false, false},
      // Shrunk to the page, its one row keeps one dot.
      {"a million pixels wide at 1 dpi on 2400 dpi", 1'000'000, 1, 1, 2400, 210, 297, 0, false,
       true},
      {"the same at natural size", 1'000'000, 1, 1, 2400, 210, 297, 0, true, true},
      {"TIFF resolution far above the printer's", 2480, 3508, kMax, 600, 210, 297, 0, false, false},
      {"border wider than the page", 1200, 800, 0, 600, 210, 297, kMax, false, false},
      {"huge page size", 1200, 800, 0, 600, kMax, kMax, 0, false, true},
      {"huge resolution and page size", 1200, 800, 0, kMax, kMax, kMax, 0, false, true},
      {"negative page size", 1200, 800, 0, 600, kMin, -297, 0, false, false},
      {"negative resolution", 1200, 800, 0, kMin, 210, 297, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageLayoutInput in = A4At600(c.w, c.h, c.border);
    in.resolutionX = in.resolutionY = c.resolution;
    in.printerDpiX = in.printerDpiY = c.dpi;
    in.pageWidthMm = c.widthMm;
    in.pageHeightMm = c.heightMm;
    in.neverScale = c.neverScale;
    const PageLayout l = LayOutPage(in);
    EXPECT_EQ(l.Printable(), c.printable);
    for (int32_t v : {l.pageWidth, l.pageHeight, l.naturalWidth, l.naturalHeight, l.border,
                      l.target.left, l.target.top, l.target.right, l.target.bottom}) {
      EXPECT_LE(v, kMaxDots);
      EXPECT_GE(v, -kMaxDots);
    }
    if (c.printable) {
      // What is printable lies on the page's side of the origin, in order.
      EXPECT_LT(l.target.left, l.target.right);
      EXPECT_LT(l.target.top, l.target.bottom);
      EXPECT_GT(l.scale, 0.0);
    }
  }
  // The page size in dots is exact up to the bound and held there beyond it.
  EXPECT_EQ(DotsOf(2400, 420), 39685);
  EXPECT_EQ(DotsOf(-600, 210), -4960);
  EXPECT_EQ(DotsOf(kMax, kMax), kMaxDots);
  EXPECT_EQ(DotsOf(kMin, kMax), -kMaxDots);
}

TEST(TextNote, PlacesByLetter) {
  struct Case {
    char letter;
    int32_t x, y;
  } cases[] = {{'A', 40, 0},     {'B', 450, 0},    {'C', 861, 0},    {'D', 40, 1940},
               {'E', 450, 1940}, {'F', 861, 1940}, {'Z', 861, 1940}, {'\0', 861, 1940}};
  for (const Case& c : cases) {
    NotePlace p = TextNotePlace(c.letter, 1000, 2000, 40, 99, 30);
    EXPECT_EQ(p.x, c.x) << c.letter;
    EXPECT_EQ(p.y, c.y) << c.letter;
  }
}

TEST(TextNote, ReplacesTheFirstOccurrenceOfEachVariable) {
  EXPECT_EQ(ExpandTextNote(u"Page <P> of <A>", 2, 3, u"x.tif"), u"Page 2 of 3");
  EXPECT_EQ(ExpandTextNote(u"<P>/<P>", 2, 3, u"x.tif"), u"2/<P>");
  EXPECT_EQ(ExpandTextNote(u"<N>: <A>", 1, 12, u"scan.tif"), u"scan.tif: 12");
  // A name holding a variable stays as it is: names are put in last.
  EXPECT_EQ(ExpandTextNote(u"<N> <P>", 4, 5, u"<P>.tif"), u"<P>.tif 4");
  platform::LocalDateTime when{2026, 3, 7};
  std::u16string date = NoteDate(when);
  EXPECT_EQ(date, u"7." + platform::CodePageToUtf16(platform::AbbreviatedMonthName(3)) + u" 2026");
  std::u16string expanded = ExpandTextNote(u"<D>|<D>", 1, 1, u"");
  EXPECT_EQ(expanded, NoteDate(platform::Now()) + u"|<D>");
}

TEST(Watermark, CentredClippedOrStretched) {
  // Larger than the page without stretching: clipped to the bordered page.
  EXPECT_EQ(WatermarkRect(1000, 2000, 50, 3000, 3000, false, false),
            (LayoutRect{50, 50, 950, 1950}));
  // Smaller: centred at natural size.
  EXPECT_EQ(WatermarkRect(1000, 2000, 50, 201, 100, false, false),
            (LayoutRect{399, 950, 600, 1050}));
  // Stretched both ways: the bordered page.
  EXPECT_EQ(WatermarkRect(1000, 2000, 50, 20, 10, true, true), (LayoutRect{50, 50, 950, 1950}));
  // No watermark loaded: an empty rectangle in the middle.
  EXPECT_EQ(WatermarkRect(1000, 2000, 0, 0, 0, false, false), (LayoutRect{500, 1000, 500, 1000}));
}

}  // namespace
