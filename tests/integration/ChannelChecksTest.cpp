// The channel tab's printer tests on the private CUPS daemon, its empty-folder test and the
// placing of test print files.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "TempDir.h"
#include "TestSpooler.h"
#include "WrappedSpooler.h"
#include "kernel/Kernel.h"
#include "platform/PrinterCanvas.h"
#include "platform/Spooler.h"
#include "platform/Text.h"

namespace fs = std::filesystem;
using Verdict = ChannelPrinterCheck::Verdict;

namespace {

// The real spooler, except that printers refuse to take settings back.
struct SettingsRefusingPrinter : testspooler::WrappedPrinter {
  using WrappedPrinter::WrappedPrinter;
  platform::Result<void> WriteSettings(const std::vector<uint8_t>&,
                                       platform::SettingsForm) override {
    return platform::Error{platform::ErrorCode::Other, 0, "the settings are refused"};
  }
};
using SettingsRefusingSpooler = testspooler::SpoolerWrappingPrinters<SettingsRefusingPrinter>;

class ChannelChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    kernel = std::make_unique<C_Kernel>(app.AppDirectory());
  }
  TempDir app;
  std::unique_ptr<C_Kernel> kernel;
};

}  // namespace

TEST_F(ChannelChecks, PrinterTestsGiveTheirVerdictsAndCodes) {
  const struct {
    std::u16string name;
    Verdict normal, special, application;
    std::vector<int32_t> codes;
  } cases[] = {
      {u"raw", Verdict::Passed, Verdict::Passed, Verdict::Passed, {}},
      // The spooler finds printers whatever the letter case; the bitmap path's list does not.
      {u"RAW", Verdict::Passed, Verdict::Passed, Verdict::Failed, {106}},
      {u"no-such-printer", Verdict::Failed, Verdict::Failed, Verdict::Failed, {100, 101, 106}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(platform::Utf16ToUtf8(c.name));
    const ChannelPrinterCheck check = kernel->TestChannelPrinter(c.name);
    EXPECT_EQ(c.normal, check.normalAccess);
    EXPECT_EQ(c.special, check.specialAccess);
    EXPECT_EQ(c.application, check.applicationAccess);
    EXPECT_EQ(c.codes, Numbers(check.setupErrors));
    EXPECT_EQ(c.codes.empty(), check.Good());
  }
}

TEST_F(ChannelChecks, APassedPrinterBecomesTheCurrentPrinterWithItsPageMetrics) {
  const ChannelPrinterCheck check = kernel->TestChannelPrinter(u"raw");
  ASSERT_EQ(Verdict::Passed, check.applicationAccess);
  // A raw queue reports no page: an A4 page without margins at the fallback resolution.
  EXPECT_EQ(210, check.widthMm);
  EXPECT_EQ(297, check.heightMm);
  EXPECT_EQ(platform::kFallbackDpi, check.dpiX);
  EXPECT_EQ(platform::kFallbackDpi, check.dpiY);
  const auto& printers = kernel->Printer().Printers();
  ASSERT_GE(kernel->Printer().PrinterIndex(), 0);
  EXPECT_EQ("raw", printers.at(static_cast<std::size_t>(kernel->Printer().PrinterIndex())));

  // A queue with a page size reports its printable area and resolution.
  const ChannelPrinterCheck pdf = kernel->TestChannelPrinter(u"pdf");
  ASSERT_EQ(Verdict::Passed, pdf.applicationAccess);
  EXPECT_GT(pdf.widthMm, 100);
  EXPECT_GT(pdf.heightMm, pdf.widthMm);
  EXPECT_GT(pdf.dpiX, 0);
}

TEST_F(ChannelChecks, SettingsThatCannotBeWrittenBackDenySpecialAccess) {
  kernel->UseSpooler(std::make_unique<SettingsRefusingSpooler>(platform::MakeSystemSpooler()));
  const ChannelPrinterCheck check = kernel->TestChannelPrinter(u"raw");
  EXPECT_EQ(Verdict::Passed, check.normalAccess);
  EXPECT_EQ(Verdict::Failed, check.specialAccess);
  EXPECT_EQ(std::vector<int32_t>{102}, Numbers(check.setupErrors));
  EXPECT_FALSE(check.Good());
}

TEST_F(ChannelChecks, AnEmptyNameTestsNothing) {
  const ChannelPrinterCheck check = kernel->TestChannelPrinter(u"");
  EXPECT_EQ(Verdict::Untested, check.normalAccess);
  EXPECT_EQ(Verdict::Untested, check.specialAccess);
  EXPECT_EQ(Verdict::Untested, check.applicationAccess);
  EXPECT_TRUE(check.setupErrors.empty());
}

TEST_F(ChannelChecks, FoldersAreEmptyOnlyWithoutAnyEntry) {
  TempDir folders;
  const struct {
    std::string entry;  // created in a folder of its own
    bool directory;
    bool empty;
  } cases[] = {{"", false, true},
               {"print.txt", false, false},
               {".hidden", false, false},
               {"sub", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const fs::path folder = folders / ("case" + c.entry);
    fs::create_directory(folder);
    if (c.directory)
      fs::create_directory(folder / c.entry);
    else if (!c.entry.empty())
      WriteFileBytes(folder / c.entry, "x");
    EXPECT_EQ(c.empty, kernel->IsFolderEmpty(platform::Utf8ToUtf16(folder.string())));
  }
  // A folder that cannot be listed counts as empty.
  EXPECT_TRUE(kernel->IsFolderEmpty(platform::Utf8ToUtf16((folders / "missing").string())));
}

TEST_F(ChannelChecks, TestFilesAreCopiedIntoTheFolderReplacingTheirNamesakes) {
  TempDir input;
  WriteFileBytes(app / "TestFile.prn", "test page\f");
  WriteFileBytes(input / "TestFile.prn", "an older file of that name");
  const std::u16string folder = platform::Utf8ToUtf16(input.Path().string());
  EXPECT_TRUE(kernel->PlaceTestFile(u"TestFile.prn", folder));
  EXPECT_EQ("test page\f", ReadFileBytes(input / "TestFile.prn"));
  EXPECT_TRUE(kernel->PlaceTestFile(u"TestFile.prn", folder + u"/"));
  // No test file, or no folder to copy into: nothing placed.
  EXPECT_FALSE(kernel->PlaceTestFile(u"TestFile.pdf", folder));
  EXPECT_FALSE(fs::exists(input / "TestFile.pdf"));
  EXPECT_FALSE(
      kernel->PlaceTestFile(u"TestFile.prn", platform::Utf8ToUtf16((input / "missing").string())));
}
