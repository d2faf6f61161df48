// A queue's defaults as a settings block: reading, writing back, applying, and its size rules.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Fixtures.h"
#include "TempDir.h"
#include "TestSpooler.h"
#include "platform/DevMode.h"
#include "platform/Spooler.h"

using platform::DevModeFields;
using platform::PrinterAccess;
using platform::SettingsForm;
using testspooler::ScopedQueue;
using testspooler::Why;

namespace {

// Number of bytes the settings block is expected to grow by once the queue's PPD is replaced with
// the updated one.
constexpr std::size_t kEntry = 82;

class PrinterSettingsTest : public ::testing::Test {
 protected:
  // An ASSERT in SetUp stops the test before the body runs, so no test reaches a spooler when the
  // test spooler is not ready.
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    spooler = platform::MakeSystemSpooler();
  }
  // On failure this records a non-fatal failure with the reason and returns null, so callers must
  // ASSERT on the pointer before using it.
  std::unique_ptr<platform::Printer> Open(const std::string& name) {
    auto printer = spooler->OpenPrinter(name, PrinterAccess::Full);
    EXPECT_TRUE(printer) << Why(printer);
    return std::move(printer).value_or(nullptr);
  }
  // A failed read yields an empty vector after a recorded failure, so later equality checks fail
  // rather than reading an absent block.
  std::vector<uint8_t> Read(platform::Printer& printer, SettingsForm form = SettingsForm::Wide) {
    auto block = printer.ReadSettings(form);
    EXPECT_TRUE(block) << Why(block);
    return std::move(block).value_or(std::vector<uint8_t>{});
  }
  std::unique_ptr<platform::Spooler> spooler;
};

// Returns the rest of the first "*Default<keyword>: " line in the queue's PPD, or an empty string
// when that key is absent; for "*DefaultPageSize: A4\n" and keyword "PageSize" it gives "A4". If
// no line break follows, the length wraps to a huge value and substr stops at the end of the text.
std::string PpdDefault(const std::string& queue, const std::string& keyword) {
  std::string ppd = testspooler::QueuePpdText(queue);
  std::string key = "*Default" + keyword + ": ";
  auto at = ppd.find(key);
  if (at == std::string::npos) return {};
  auto end = ppd.find_first_of("\r\n", at);
  return ppd.substr(at + key.size(), end - at - key.size());
}

TEST_F(PrinterSettingsTest, BlockDescribesTheQueueAndWritingItBackChangesNothing) {
  ScopedQueue queue(ScopedQueue::Kind::Pdf);
  ASSERT_TRUE(queue.Created());
  auto printer = Open(queue.Name());
  ASSERT_TRUE(printer);
  auto block = Read(*printer);
  auto fields = platform::ReadDevMode(block, SettingsForm::Wide);
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->deviceName, queue.Name());
  EXPECT_EQ(fields->size, 220);
  // The block is the 220-byte fixed part followed by the driver's private part, whose length the
  // fixed part records.
  EXPECT_EQ(block.size(), 220u + fields->driverExtra);
  EXPECT_EQ(fields->paperSize, 9);  // A4
  EXPECT_EQ(fields->formName, "A4");
  EXPECT_EQ(fields->printQuality, 600);
  EXPECT_EQ(fields->duplex, platform::kDmDuplexSimplex);
  EXPECT_EQ(fields->color, platform::kDmColorColor);
  EXPECT_EQ(fields->orientation, platform::kDmOrientPortrait);
  // The private part begins right after the fixed part with the four-byte tag "SWDM".
  EXPECT_EQ(std::string(block.begin() + 220, block.begin() + 224), "SWDM");

  // The PPD default is captured first so the check after writing shows that writing an unchanged
  // block leaves the driver's defaults alone.
  std::string ppdBefore = PpdDefault(queue.Name(), "PageSize");
  auto written = printer->WriteSettings(block, SettingsForm::Wide);
  ASSERT_TRUE(written) << Why(written);
  EXPECT_EQ(Read(*printer), block);
  EXPECT_EQ(PpdDefault(queue.Name(), "PageSize"), ppdBefore);

  // The 8-bit form: the same values and private part, 64 bytes shorter.
  auto narrow = Read(*printer, SettingsForm::Narrow);
  EXPECT_EQ(narrow.size(), block.size() - 64);
  // Widening the narrow block must reproduce the wide one byte for byte, private part included.
  EXPECT_EQ(platform::ConvertDevMode(narrow, SettingsForm::Narrow, SettingsForm::Wide), block);
  written = printer->WriteSettings(narrow, SettingsForm::Narrow);
  ASSERT_TRUE(written) << Why(written);
  // Writing the narrow form must leave the wide read identical to the original block.
  EXPECT_EQ(Read(*printer), block);
}

TEST_F(PrinterSettingsTest, WrittenBlockBecomesTheServerHeldDefaultsOfLaterJobs) {
  struct Case {
    ScopedQueue::Kind kind;
    bool ppd;
  };
  // Only the PDF queue has a PPD, so the PPD defaults, the private InputSlot entry and the metrics
  // are checked only for it.
  for (Case c : {Case{ScopedQueue::Kind::Pdf, true}, Case{ScopedQueue::Kind::Raw, false}}) {
    SCOPED_TRACE(c.ppd ? "PPD queue" : "raw queue");
    ScopedQueue queue(c.kind);
    ASSERT_TRUE(queue.Created());
    auto printer = Open(queue.Name());
    ASSERT_TRUE(printer);
    auto block = Read(*printer);
    auto fields = platform::ReadDevMode(block, SettingsForm::Wide);
    ASSERT_TRUE(fields);
    fields->paperSize = 11;  // A5
    fields->paperWidth = 1480;
    fields->paperLength = 2100;
    fields->formName = "A5";
    // The mask bits mark which members the block now carries.
    fields->fields |= platform::kDmPaperSize | platform::kDmPaperWidth | platform::kDmPaperLength |
                      platform::kDmFormName | platform::kDmDuplex | platform::kDmColor |
                      platform::kDmPrintQuality | platform::kDmYResolution;
    fields->orientation = platform::kDmOrientLandscape;
    fields->duplex = platform::kDmDuplexVertical;
    // The other colour mode than the queue's own (a raw queue is monochrome, the PDF one colour).
    const bool wasColour = fields->color == platform::kDmColorColor;
    fields->color = wasColour ? platform::kDmColorMonochrome : platform::kDmColorColor;
    fields->printQuality = fields->yResolution = 300;
    // WriteDevMode stores the edited fields back into block in place, keeping its private part.
    platform::WriteDevMode(*fields, SettingsForm::Wide, block);
    if (c.ppd) {
      // InputSlot is a PPD option, so it is set through the private part rather than through the
      // fixed fields.
      ASSERT_TRUE(testspooler::SetPrivateEntry(block, "InputSlot", "Tray2"));
    }
    auto written = printer->WriteSettings(block, SettingsForm::Wide);
    ASSERT_TRUE(written) << Why(written);
    EXPECT_EQ(Read(*printer), block);
    if (c.ppd) {
      EXPECT_EQ(PpdDefault(queue.Name(), "PageSize"), "A5");
      EXPECT_EQ(PpdDefault(queue.Name(), "PageRegion"), "A5");
      EXPECT_EQ(PpdDefault(queue.Name(), "Resolution"), "300dpi");
      // Duplex set to vertical must land on the PPD as DuplexNoTumble.
      EXPECT_EQ(PpdDefault(queue.Name(), "Duplex"), "DuplexNoTumble");
      EXPECT_EQ(PpdDefault(queue.Name(), "InputSlot"), "Tray2");
      auto metrics = printer->Metrics();
      ASSERT_TRUE(metrics);
      // This is the printable width, not the A5 paper width.
      EXPECT_NEAR(metrics->printableWidthMm, 138.0, 0.3);
      EXPECT_EQ(metrics->dpiX, 300);
    }

    // A one-byte raw job; the job's options below come only from the defaults written above.
    auto document =
        printer->StartDocument("defaults", platform::DocumentFormat::Raw).value_or(nullptr);
    ASSERT_TRUE(document && document->Write("x", 1) && document->End());
    auto job = testspooler::WaitForJob(queue.Name(), document->JobId());
    ASSERT_TRUE(job);
    // The job options use IPP names, where orientation-requested 4 means landscape.
    EXPECT_EQ(job->Option("media"), "iso_a5_148x210mm");
    EXPECT_EQ(job->Option("sides"), "two-sided-long-edge");
    EXPECT_EQ(job->Option("print-color-mode"), wasColour ? "monochrome" : "color");
    EXPECT_EQ(job->Option("orientation-requested"), "4");
    EXPECT_EQ(job->Option("printer-resolution"), "300x300dpi");
  }
}

TEST_F(PrinterSettingsTest, SizeFollowsTheDriversOptionSetAndForeignBlocksAreRefused) {
  ScopedQueue queue(ScopedQueue::Kind::Pdf);
  ScopedQueue other(ScopedQueue::Kind::Pdf);
  ASSERT_TRUE(queue.Created() && other.Created());
  auto printer = Open(queue.Name());
  ASSERT_TRUE(printer);
  auto before = Read(*printer);
  // Two fresh queues with the same driver give blocks of the same size.
  EXPECT_EQ(Read(*Open(other.Name())).size(), before.size());

  ASSERT_TRUE(testspooler::RunTool("lpadmin -p " + queue.Name() + " -P " +
                                   testspooler::PpdPath("spoolwatch-pdf-updated.ppd").string()));
  auto after = Read(*printer);
  EXPECT_EQ(after.size(), before.size() + kEntry);

  // The block read before the PPD was replaced no longer matches the driver's option set, so it is
  // refused and the stored settings stay as they are.
  auto foreign = printer->WriteSettings(before, SettingsForm::Wide);
  ASSERT_FALSE(foreign);
  EXPECT_NE(foreign.error().text.find("does not belong"), std::string::npos)
      << foreign.error().text;
  EXPECT_EQ(Read(*printer), after);

  // The three blocks are an empty one, a bare 220-byte fixed part of zeros, and a valid block
  // whose private-part tag is corrupted.
  std::vector<std::vector<uint8_t>> broken = {{}, std::vector<uint8_t>(220, 0), after};
  broken[2][220] = 'X';  // not a private part of ours
  for (const auto& block : broken) {
    auto refused = printer->WriteSettings(block, SettingsForm::Wide);
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().text.empty());
  }
  // An entry naming a choice the driver does not offer is refused, the error names that choice,
  // and the settings stay unchanged.
  auto unknownChoice = after;
  ASSERT_TRUE(testspooler::SetPrivateEntry(unknownChoice, "MediaType", "Cardboard"));
  auto unknown = printer->WriteSettings(unknownChoice, SettingsForm::Wide);
  ASSERT_FALSE(unknown);
  EXPECT_NE(unknown.error().text.find("Cardboard"), std::string::npos) << unknown.error().text;
  EXPECT_EQ(Read(*printer), after);
}

TEST_F(PrinterSettingsTest, DriverWithTooManyOptionsIsRefusedRatherThanTruncated) {
  TempDir dir;
  WriteFileBytes(dir / "big.ppd", testspooler::PpdWithExtraOptions(200));
  ScopedQueue queue(ScopedQueue::Kind::Pdf);
  ASSERT_TRUE(queue.Created());
  ASSERT_TRUE(
      testspooler::RunTool("lpadmin -p " + queue.Name() + " -P " + (dir / "big.ppd").string()));
  auto printer = Open(queue.Name());
  ASSERT_TRUE(printer);
  // With 200 extra options the block would exceed the limit, so reading fails with TooLarge and
  // does not return a cut-down block.
  auto tooLarge = printer->ReadSettings(SettingsForm::Wide);
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().code, platform::ErrorCode::TooLarge);
  EXPECT_NE(tooLarge.error().text.find("16384"), std::string::npos) << tooLarge.error().text;
}

TEST_F(PrinterSettingsTest, ResolutionIsWrittenUnderTheNameTheDriverGivesIt) {
  // Drivers name the same resolution "300dpi" or "300x300dpi".
  const std::string shortPpd = ReadFileBytes(testspooler::PpdPath("spoolwatch-pdf.ppd"));
  std::string longPpd = shortPpd;
  for (const char* dpi : {"300", "600"}) {
    const std::string from = std::string(dpi) + "dpi";
    const std::string to = std::string(dpi) + "x" + dpi + "dpi";
    // "300x300dpi" itself contains "300dpi", so each search resumes just past the inserted text.
    // Otherwise the loop would keep rewriting its own output.
    for (auto at = longPpd.find(from); at != std::string::npos; at = longPpd.find(from, at))
      at = longPpd.replace(at, from.size(), to).find(to, at) + to.size();
  }
  // This confirms the rewrite reached the option definition and not only other mentions.
  ASSERT_NE(longPpd.find("*Resolution 300x300dpi/"), std::string::npos);
  TempDir dir;
  struct Case {
    const char* ppd;
    // The Case entries refer to the strings above, which outlive the loop.
    const std::string& content;
    const char* written;
  } cases[] = {{"short.ppd", shortPpd, "300dpi"}, {"long.ppd", longPpd, "300x300dpi"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ppd);
    WriteFileBytes(dir / c.ppd, c.content);
    ScopedQueue queue(ScopedQueue::Kind::Pdf, (dir / c.ppd).string());
    ASSERT_TRUE(queue.Created());
    auto printer = Open(queue.Name());
    ASSERT_TRUE(printer);
    auto block = Read(*printer);
    auto fields = platform::ReadDevMode(block, SettingsForm::Wide);
    ASSERT_TRUE(fields);
    // Both PPDs default to 600, so writing 300 is a real change.
    ASSERT_EQ(fields->printQuality, 600);
    fields->printQuality = fields->yResolution = 300;
    platform::WriteDevMode(*fields, SettingsForm::Wide, block);
    auto written = printer->WriteSettings(block, SettingsForm::Wide);
    ASSERT_TRUE(written) << Why(written);
    // The written default keeps the driver's own spelling of the resolution.
    EXPECT_EQ(PpdDefault(queue.Name(), "Resolution"), c.written);
    EXPECT_EQ(Read(*printer), block);
  }
}

}  // namespace
