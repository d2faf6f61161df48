// Where the SQ engine puts a PDF page on the paper when it prints on a device context: fitted or
// at its true size, turned to the paper's orientation and centred, or neither.
#include <gtest/gtest.h>

#include "PagePlacement.h"

namespace {

// The printable area of a portrait sheet: 8 x 11 inches at 300 dpi.
constexpr pdfhandler::Paper kPaper{2400, 3300, 300, 300};

struct Case {
  const char* what;
  double widthPt, heightPt;
  bool fit, rotateCentre;
  pdfhandler::Placement expected;
};

TEST(PagePlacement, FitsTurnsAndCentresAsAsked) {
  const Case cases[] = {
      {"portrait page of the paper's size", 576, 792, true, true, {0, 0, 2400, 3300, false, 300}},
      {"landscape page turned onto portrait paper",
       792,
       576,
       true,
       true,
       {0, 0, 2400, 3300, true, 300}},
      {"landscape page left as it is: fitted across, at the corner",
       792,
       576,
       true,
       false,
       {0, 0, 2400, 1745, false, 300 * 2400.0 / 3300}},
      {"small landscape page at true size, turned and centred",
       144,
       72,
       false,
       true,
       {1050, 1350, 300, 600, true, 300}},
      {"small square page fitted up and centred",
       144,
       144,
       true,
       true,
       {0, 450, 2400, 2400, false, 1200}},
      {"page larger than the paper at true size runs over the edge",
       1152,
       1584,
       false,
       false,
       {0, 0, 4800, 6600, false, 300}},
  };
  for (const Case& c : cases) {
    const pdfhandler::PrintOptions options{c.fit, c.rotateCentre, ""};
    const pdfhandler::Placement got = pdfhandler::Place(c.widthPt, c.heightPt, kPaper, options);
    EXPECT_EQ(got.turned, c.expected.turned) << c.what;
    EXPECT_EQ(got.x, c.expected.x) << c.what;
    EXPECT_EQ(got.y, c.expected.y) << c.what;
    EXPECT_EQ(got.width, c.expected.width) << c.what;
    EXPECT_EQ(got.height, c.expected.height) << c.what;
    EXPECT_NEAR(got.dpi, c.expected.dpi, 0.01) << c.what;
  }
}

}  // namespace
