// The public part of a settings block in its two forms.
#include <gtest/gtest.h>

#include <vector>

#include "platform/DevMode.h"

using platform::SettingsForm;

namespace {

// Every field except the size is the same in both forms, so a block read back can be compared
// whole against a fresh Sample of the same form and extra count.
platform::DevModeFields Sample(SettingsForm form, uint16_t extra) {
  platform::DevModeFields f;
  f.deviceName = "Büro-Drucker";
  f.size = static_cast<uint16_t>(platform::DevModePublicSize(form));
  f.driverExtra = extra;
  f.fields = platform::kDmOrientation | platform::kDmPaperSize | platform::kDmFormName;
  f.orientation = platform::kDmOrientLandscape;
  f.paperSize = 9;
  f.copies = 3;
  f.printQuality = 600;
  f.yResolution = 300;
  f.duplex = platform::kDmDuplexHorizontal;
  f.collate = 1;
  f.formName = "A4";
  return f;
}

// Reads a little-endian 16-bit value: the bytes 0x2C, 0x01 give 0x012C = 300.
uint16_t At16(const std::vector<uint8_t>& b, std::size_t at) {
  return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Each case gives a form's public size and where four fields lie in it. Every Narrow offset sits
// 32 bytes before its Wide one. The block is filled with 0xAB and has 5 bytes past the public
// part, to show what WriteDevMode leaves untouched.
TEST(DevMode, FieldsLieWhereWindowsPutsThemInBothForms) {
  struct Case {
    SettingsForm form;
    std::size_t size, sizeAt, orientationAt, collateAt, formNameAt;
  };
  for (Case c : {Case{SettingsForm::Wide, 220, 68, 76, 100, 102},
                 Case{SettingsForm::Narrow, 156, 36, 44, 68, 70}}) {
    std::vector<uint8_t> block(c.size + 5, 0xAB);
    platform::WriteDevMode(Sample(c.form, 5), c.form, block);
    EXPECT_EQ(At16(block, c.sizeAt), c.size);
    // The word after the size holds the driver-extra count, 5 here, matching the five trailing
    // bytes.
    EXPECT_EQ(At16(block, c.sizeAt + 2), 5);
    EXPECT_EQ(At16(block, c.orientationAt), 2);
    EXPECT_EQ(At16(block, c.collateAt), 1);
    EXPECT_EQ(block[c.formNameAt], 'A');
    EXPECT_EQ(block[c.size], 0xAB);  // the private part is left alone
    auto back = platform::ReadDevMode(block, c.form);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, Sample(c.form, 5));
  }
}

// Three private bytes (1, 2, 3) follow the 220-byte wide part. In the narrow form they start at
// 156, and converting back gives the original bytes exactly.
TEST(DevMode, ConvertsBetweenFormsKeepingValuesAndPrivatePart) {
  std::vector<uint8_t> wide(220 + 3, 0);
  platform::WriteDevMode(Sample(SettingsForm::Wide, 3), SettingsForm::Wide, wide);
  wide[220] = 1, wide[221] = 2, wide[222] = 3;
  auto narrow = platform::ConvertDevMode(wide, SettingsForm::Wide, SettingsForm::Narrow);
  ASSERT_TRUE(narrow);
  ASSERT_EQ(narrow->size(), 156u + 3);
  EXPECT_EQ((*narrow)[156], 1);
  EXPECT_EQ((*narrow)[158], 3);
  EXPECT_EQ(platform::ReadDevMode(*narrow, SettingsForm::Narrow)->copies, 3);
  EXPECT_EQ(platform::ConvertDevMode(*narrow, SettingsForm::Narrow, SettingsForm::Wide), wide);
}

// A block is accepted only when its length is the public size plus driverExtra. 220 + 10 = 230
// passes and 229 fails. A 100-byte block and an all-zero 230-byte block, whose size fields read 0,
// also fail.
TEST(DevMode, RejectsBlocksWhoseSizesDisagree) {
  std::vector<uint8_t> block(230, 0);
  platform::WriteDevMode(Sample(SettingsForm::Wide, 10), SettingsForm::Wide, block);
  EXPECT_TRUE(platform::ReadDevMode(block, SettingsForm::Wide));
  block.pop_back();
  EXPECT_FALSE(platform::ReadDevMode(block, SettingsForm::Wide));
  EXPECT_FALSE(platform::ReadDevMode(std::vector<uint8_t>(100, 0), SettingsForm::Wide));
  EXPECT_FALSE(platform::ReadDevMode(std::vector<uint8_t>(230, 0), SettingsForm::Wide));
  EXPECT_FALSE(platform::ConvertDevMode(block, SettingsForm::Wide, SettingsForm::Narrow));
}

}  // namespace
