// Loading the watermark at the start of scanning: .bmp before .gif before .jpg, a message when one
// was loaded, the previous picture kept when none exists or the file is damaged.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "ImageWriters.h"
#include "TempDir.h"
#include "kernel/Kernel.h"
#include "platform/Bitmap.h"

namespace {

TEST(LoadWatermark, TakesTheFirstFileInOrderAndKeepsTheLastGoodOne) {
  TempDir dir;
  C_Kernel kernel(dir.AppDirectory());
  MessageRecorder recorder;
  recorder.Attach(kernel);
  platform::Bitmap watermark;

  kernel.LoadWatermark();  // no watermark picture: nothing happens
  EXPECT_TRUE(recorder.Texts().empty());

  kernel.AttachWatermarkBitmap(&watermark);
  kernel.LoadWatermark();  // no file
  EXPECT_TRUE(recorder.Texts().empty());
  EXPECT_TRUE(watermark.Empty());

  fixtures::WriteFile(dir / "Watermark.jpg",
                      fixtures::JpegBytes(fixtures::EightColourPattern(30, 20)));
  kernel.LoadWatermark();
  EXPECT_EQ(watermark.Width(), 30);
  fixtures::WriteFile(dir / "Watermark.gif",
                      fixtures::GifBytes(fixtures::EightColourPattern(40, 20), false));
  kernel.LoadWatermark();
  EXPECT_EQ(watermark.Width(), 40);
  fixtures::WriteFile(
      dir / "Watermark.bmp",
      fixtures::BmpBytes(fixtures::EightColourPattern(50, 20), fixtures::BmpKind::k24Bit));
  kernel.LoadWatermark();
  EXPECT_EQ(watermark.Width(), 50);
  std::vector<std::string> texts = recorder.Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2], "Watermark / Background bitmap graphics loaded");

  // A damaged file is reported and the picture loaded before stays.
  fixtures::WriteFile(dir / "Watermark.bmp", "BM garbage");
  kernel.LoadWatermark();
  EXPECT_EQ(watermark.Width(), 50);
  EXPECT_EQ(recorder.Texts().back().rfind("ERROR The watermark ", 0), 0u);
}

}  // namespace
