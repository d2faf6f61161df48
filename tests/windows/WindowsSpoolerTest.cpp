// The Win32 spooler against the private CUPS daemon (tests/cupsd), which Wine's winspool prints
// through: printers by name, RAW documents arriving byte for byte at the capture backend, the
// DEVMODE written into a printer and read back, the printable area from a device context.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/DevMode.h"
#include "platform/Directory.h"
#include "platform/Files.h"
#include "platform/Spooler.h"

namespace {

// The daemon's folder as Wine sees the Linux file system (drive Z:).
const std::string kCupsd = std::string("Z:") + SPOOLWATCH_TEST_CUPSD_DIR;

std::unique_ptr<platform::Printer> OpenOrFail(const std::string& name,
                                              platform::PrinterAccess access) {
  auto spooler = platform::MakeSystemSpooler();
  auto printer = spooler->OpenPrinter(name, access);
  EXPECT_TRUE(printer) << printer.error().text;
  return printer ? std::move(*printer) : nullptr;
}

// The captured job whose bytes are `data`, waited for until the backend has written it; empty
// when none arrived within a minute.
std::string CapturedJob(const std::string& queue, const std::string& data) {
  const std::string folder = kCupsd + "/capture/" + queue;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end) {
    if (auto listing = platform::RegularFileListing::Open(folder)) {
      std::string name;
      while (listing->Next(name)) {
        if (!name.ends_with(".data")) continue;
        if (platform::ReadWholeFile(folder + "/" + name).value_or("") == data) return name;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::string();
}

}  // namespace

TEST(WindowsSpooler, ListsAndOpensTheDaemonsQueuesByName) {
  auto spooler = platform::MakeSystemSpooler();
  auto names = spooler->PrinterNames();
  ASSERT_TRUE(names) << names.error().text;
  for (const char* queue : {"failing", "pdf", "raw", "rejecting", "slow"}) {
    EXPECT_NE(std::find(names->begin(), names->end(), queue), names->end()) << queue;
  }
  EXPECT_TRUE(std::is_sorted(names->begin(), names->end()));

  auto printer = spooler->OpenPrinter("RAW", platform::PrinterAccess::Normal);
  ASSERT_TRUE(printer) << printer.error().text;
  EXPECT_EQ((*printer)->Name(), "raw") << "the spooler's own spelling";

  auto missing = spooler->OpenPrinter("no-such-printer", platform::PrinterAccess::Normal);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, platform::ErrorCode::PrinterNotFound);
  EXPECT_EQ(missing.error().text, "printer \"no-such-printer\" not found");
  // Winspool has no server to name: even the test's own daemon, named, is refused.
  const char* own = std::getenv("CUPS_SERVER");
  ASSERT_NE(own, nullptr) << "run through with-private-cupsd.sh";
  EXPECT_FALSE(platform::MakeSystemSpooler(own)) << "a named spooler was taken";
}

TEST(WindowsSpooler, RawDocumentArrivesByteForByte) {
  // Every byte value, escape sequences and NULs among them, and a mark of this run.
  std::string data = "\x1B%-12345X@PJL spoolwatch " + std::to_string(GetTickCount64()) + "\n";
  for (int i = 0; i < 30000; ++i) data += static_cast<char>(i * 7 % 256);
  auto printer = OpenOrFail("raw", platform::PrinterAccess::Normal);
  ASSERT_TRUE(printer);
  auto document = printer->StartDocument("Spoolwatch File", platform::DocumentFormat::Raw);
  ASSERT_TRUE(document) << document.error().text;
  EXPECT_GT((*document)->JobId(), 0);
  for (std::size_t at = 0; at < data.size(); at += 10000) {
    const std::size_t piece = std::min<std::size_t>(10000, data.size() - at);
    ASSERT_TRUE((*document)->Write(data.data() + at, piece));
  }
  const auto ended = (*document)->End();
  ASSERT_TRUE(ended) << ended.error().text;
  EXPECT_NE(CapturedJob("raw", data), "") << "the job did not arrive whole at the raw queue";
  // The spooler takes a printed job out of its queue (Wine as soon as CUPS has it): gone from a
  // queue that keeps no printed documents, it printed. A printer the spooler does not know tells
  // nothing of its jobs.
  const int id = (*document)->JobId();
  const auto states =
      platform::MakeSystemSpooler()->JobStates({{id, "raw", {}}, {id, "no-such-printer", {}}});
  ASSERT_TRUE(states) << states.error().text;
  ASSERT_EQ(states->size(), 2u);
  EXPECT_EQ((*states)[0].id, id);
  EXPECT_EQ((*states)[0].progress, platform::JobProgress::Completed);
  EXPECT_EQ((*states)[1].progress, platform::JobProgress::Unknown);

  const auto pdf = printer->StartDocument("Spoolwatch File", platform::DocumentFormat::Pdf);
  ASSERT_FALSE(pdf);
  EXPECT_EQ(pdf.error().code, platform::ErrorCode::Refused);
}

TEST(WindowsSpooler, SettingsWrittenIntoThePrinterAreReadBack) {
  auto printer = OpenOrFail("pdf", platform::PrinterAccess::Full);
  ASSERT_TRUE(printer);
  auto wide = printer->ReadSettings(platform::SettingsForm::Wide);
  ASSERT_TRUE(wide) << wide.error().text;
  auto fields = platform::ReadDevMode(*wide, platform::SettingsForm::Wide);
  ASSERT_TRUE(fields) << "no DEVMODEW block: " << wide->size() << " bytes";
  EXPECT_EQ(fields->size, platform::kDevModeWideSize);
  EXPECT_EQ(fields->deviceName, "pdf");
  auto narrow = printer->ReadSettings(platform::SettingsForm::Narrow);
  ASSERT_TRUE(narrow);
  EXPECT_EQ(narrow->size(),
            wide->size() - (platform::kDevModeWideSize - platform::kDevModeNarrowSize));
  // The same settings, in the public part of the other form.
  auto narrowFields = *fields;
  narrowFields.size = platform::kDevModeNarrowSize;
  EXPECT_EQ(platform::ReadDevMode(*narrow, platform::SettingsForm::Narrow), narrowFields);

  // Written back unchanged it stays; changed, a later open reads the change.
  ASSERT_TRUE(printer->WriteSettings(*wide, platform::SettingsForm::Wide));
  std::vector<uint8_t> changed = *wide;
  platform::DevModeFields landscape = *fields;
  landscape.orientation = fields->orientation == platform::kDmOrientLandscape
                              ? platform::kDmOrientPortrait
                              : platform::kDmOrientLandscape;
  landscape.copies = static_cast<int16_t>(fields->copies + 2);
  landscape.fields |= platform::kDmOrientation | platform::kDmCopies;
  platform::WriteDevMode(landscape, platform::SettingsForm::Wide, changed);
  const auto written = printer->WriteSettings(changed, platform::SettingsForm::Wide);
  ASSERT_TRUE(written) << written.error().text;
  {
    auto again = OpenOrFail("pdf", platform::PrinterAccess::Normal);
    ASSERT_TRUE(again);
    auto read = again->ReadSettings(platform::SettingsForm::Wide);
    ASSERT_TRUE(read);
    auto readFields = platform::ReadDevMode(*read, platform::SettingsForm::Wide);
    ASSERT_TRUE(readFields);
    EXPECT_EQ(readFields->orientation, landscape.orientation);
    EXPECT_EQ(readFields->copies, landscape.copies);
  }
  ASSERT_TRUE(printer->WriteSettings(*wide, platform::SettingsForm::Wide));

  // A block with another private size belongs to another driver.
  std::vector<uint8_t> foreign = *wide;
  foreign.resize(wide->size() + 16);
  auto foreignFields = *fields;
  foreignFields.driverExtra = static_cast<uint16_t>(fields->driverExtra + 16);
  platform::WriteDevMode(foreignFields, platform::SettingsForm::Wide, foreign);
  ASSERT_TRUE(platform::ReadDevMode(foreign, platform::SettingsForm::Wide));
  const auto refused = printer->WriteSettings(foreign, platform::SettingsForm::Wide);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, platform::ErrorCode::Refused);
}

TEST(WindowsSpooler, MetricsComeFromTheDeviceContext) {
  auto printer = OpenOrFail("raw", platform::PrinterAccess::Normal);
  ASSERT_TRUE(printer);
  const auto metrics = printer->Metrics();
  ASSERT_TRUE(metrics) << metrics.error().text;
  EXPECT_GT(metrics->dpiX, 0);
  EXPECT_EQ(metrics->dpiX, metrics->dpiY);
  // A portrait page no larger than Letter or A4, less its margins.
  EXPECT_GT(metrics->printableWidthMm, 150.0);
  EXPECT_LE(metrics->printableWidthMm, 216.0);
  EXPECT_GT(metrics->printableHeightMm, 200.0);
  EXPECT_LE(metrics->printableHeightMm, 297.0);
  EXPECT_FALSE(metrics->fallback);
}
