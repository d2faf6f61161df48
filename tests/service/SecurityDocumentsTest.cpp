// The security suite's hostile documents: small files of nobody's, dropped into a shared hot
// folder of the root service, that would make a decoder or renderer run without end or take
// gigabytes. Each fails within its limit with one ERROR line that names the file and the limit,
// stays in its folder as it was, and the next file of the folder prints; a stop ends a long
// conversion within seconds. The seconds and the figures of each ERROR line are printed.
//
// It runs alone (ctest -L security), inside the harness's systemd.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Attacker.h"
#include "Campaign.h"
#include "Fixtures.h"
#include "HostileImages.h"
#include "SystemdSupport.h"
#include "TestSpooler.h"
#include "kernel/SettingsValues.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace campaign;

namespace {

struct HostileDocument {
  const char* file;
  const char* folder;  // in-bitmap: a PDF goes to the printer as page images
  bool hqEngine;
  bool (*write)(const fs::path&);
  int32_t maxDocumentMemory;  // MB; 0 keeps the default
  int32_t maxDocumentTime;    // seconds; 0 keeps the default
  const char* limitNamed;     // the setting its ERROR line names
};

bool Write(const fs::path& path, const std::string& bytes) {
  WriteFileBytes(path, bytes);
  return !bytes.empty();
}

const HostileDocument kDocuments[] = {
    // A page tree that claims 2^30 pages: endless on the HQ engine, thousands of jobs as pages.
    {"dag-hq.pdf", "in-docs", true, [](const fs::path& p) { return Write(p, PageTreeDagPdf(30)); },
     0, 0, "(MaxPages)"},
    {"dag-pages.pdf", "in-bitmap", false,
     [](const fs::path& p) { return Write(p, PageTreeDagPdf(30)); }, 0, 0, "(MaxPages)"},
    // 45000 x 45000 pixels claimed by a few KB: gigabytes under the default limit.
    {"huge.jpg", "in-docs", false,
     [](const fs::path& p) { return Write(p, fixtures::HugeProgressiveJpeg()); }, 0, 0,
     "(MaxDocumentMemory)"},
    {"wide.G3F", "in-docs", false,
     [](const fs::path& p) { return Write(p, fixtures::WideRawG3(12000)); }, 256, 0,
     "(MaxDocumentMemory)"},
    // Rows of 30 million pixels: minutes of decoding.
    {"wide.tif", "in-docs", false,
     [](const fs::path& p) { return fixtures::WriteWideG4Tiff(p, 2'000'000); }, 0, 10,
     "(MaxDocumentTime)"},
    // A JBIG2 page of 30000 x 120000 dots: 450 MB for the decoder.
    {"jbig2.pdf", "in-docs", true,
     [](const fs::path& p) { return Write(p, Jbig2PagePdf(30000, 120000)); }, 256, 0,
     "(MaxDocumentMemory)"},
};

// The service stopped, its settings written, started again.
::testing::AssertionResult Restart(Campaign& c, const SettingsValues& settings) {
  if (!c.Stop()) return ::testing::AssertionFailure() << "the service did not stop";
  if (auto written = WriteSettings(c, settings); !written) return written;
  if (!c.Start()) return ::testing::AssertionFailure() << "the service did not start";
  return ::testing::AssertionSuccess();
}

SettingsValues SuiteSettings() {
  SettingsValues settings;
  settings.MaxCPUload = 101;  // passes run whatever else the machine does
  settings.UseHQengine = true;
  return settings;
}

// The log's ERROR lines that name the file.
std::vector<std::string> ErrorsNaming(const Campaign& c, const std::string& file) {
  std::vector<std::string> errors;
  for (const std::string& line : LogLines(c.folder_ / "Spoolwatcher.log"))
    if (line.find("ERROR ") != std::string::npos && line.find(file) != std::string::npos)
      errors.push_back(line);
  return errors;
}

// The ERROR line up to what every such line ends with: the limit and how far the document came.
std::string Figures(const std::string& line) {
  const std::size_t from = line.find("ERROR ");
  return line.substr(from, line.find("; it stays in its folder") - from);
}

// Nobody puts the staged file into the hot folder whole: copied into a folder of theirs on the
// same file system, then renamed in; open to writing, as the program takes only such files.
::testing::AssertionResult DropAsNobody(Campaign& c, const fs::path& staged,
                                        const std::string& folder) {
  auto drop = AsNobody(c.folder_ / "staging", "drop",
                       "cp \"$0\" \"$1/$2\" && chmod 666 \"$1/$2\" && mv \"$1/$2\" \"$3/$2\"",
                       {staged.string(), (c.folder_ / "nobody-staging").string(),
                        staged.filename().string(), (c.folder_ / folder).string()});
  if (const int status = drop->Wait(); status != 0)
    return ::testing::AssertionFailure()
           << "nobody's drop ended with " << status << ": " << drop->Err();
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(SecuritySuite, HostileDocumentsOfAnotherUserFailWithinTheirLimits) {
  REQUIRE_TEST_SYSTEMD();
  Campaign c;
  c.account_ = "root";
  const std::string cupsServer = c.OpenSpooler();
  ASSERT_FALSE(cupsServer.empty());
  ASSERT_NO_FATAL_FAILURE(c.Install(
      cupsServer, {{"in-docs", "c-raw", ""}, {"in-bitmap", "c-raw", "", /*pdfViaBitmap=*/true}}));
  struct Cleanup {
    Campaign& c;
    ~Cleanup() { c.Remove(); }
  } cleanup{c};
  // Shared drop folders, and a folder of nobody's own to copy into.
  for (const char* folder : {"in-docs", "in-bitmap"})
    ASSERT_EQ(0, chmod((c.folder_ / folder).c_str(), 01777));
  const fs::path own = c.folder_ / "nobody-staging";
  fs::create_directory(own);
  ASSERT_EQ(0, chown(own.c_str(), kNobody, kNobody));
  ASSERT_EQ(0, chmod(own.c_str(), 0700));
  const auto printed = [&](const Input& in, std::chrono::seconds limit) {
    return WaitUntil([&] { return !fs::exists(in.folder / in.name) && c.CapturesOf(in) == 1; },
                     limit);
  };

  for (const HostileDocument& doc : kDocuments) {
    SCOPED_TRACE(doc.file);
    SettingsValues settings = SuiteSettings();
    settings.UseHQengine = doc.hqEngine;
    if (doc.maxDocumentMemory > 0) settings.MaxDocumentMemory = doc.maxDocumentMemory;
    if (doc.maxDocumentTime > 0) settings.MaxDocumentTime = doc.maxDocumentTime;
    ASSERT_TRUE(Restart(c, settings));
    const fs::path staged = c.folder_ / "staging" / doc.file;
    ASSERT_TRUE(doc.write(staged));
    ASSERT_EQ(0, chmod(staged.c_str(), 0644));
    const std::string bytes = ReadFileBytes(staged);
    const std::size_t jobsBefore = testspooler::CapturedJobs("c-raw").size();
    const fs::path dropped = c.folder_ / doc.folder / doc.file;

    ASSERT_TRUE(DropAsNobody(c, staged, doc.folder));
    const auto droppedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return !ErrorsNaming(c, doc.file).empty(); }, 120s)) << c.Waiting();
    const double seconds = Seconds(droppedAt);
    // The folder goes on: a file dropped after the document prints.
    const Input& next = c.Drop(Kind::Raw, doc.folder);
    EXPECT_TRUE(printed(next, 120s)) << doc.file << " stalled its folder\n" << c.Waiting();
    // Passes go by without the document being tried again.
    Sleep(3s);
    const std::vector<std::string> errors = ErrorsNaming(c, doc.file);
    ASSERT_EQ(1u, errors.size()) << ::testing::PrintToString(errors);
    EXPECT_NE(std::string::npos, errors[0].find(doc.limitNamed)) << errors[0];
    EXPECT_EQ(bytes, ReadFileBytes(dropped)) << "the document did not stay as it was";
    // Nothing of it reached the printer: the one job is the next file's.
    EXPECT_EQ(jobsBefore + 1, testspooler::CapturedJobs("c-raw").size());
    std::printf("security: hostile %s (%zu bytes, %s engine%s): after %.1f s: %s\n", doc.file,
                bytes.size(), settings.UseHQengine ? "HQ" : "SQ",
                doc.folder == std::string("in-bitmap") ? ", page images" : "", seconds,
                Figures(errors[0]).c_str());
    // Out of the way of the next row's limits, under which it would be tried again.
    fs::remove(dropped);
  }

  // A stop while the HQ engine converts a document of 2^16 pages (under a raised page limit, the
  // conversion goes on for minutes) is honoured within seconds, without systemd having to kill,
  // and the document stays.
  {
    SettingsValues settings = SuiteSettings();
    settings.MaxPages = 1'000'000;
    ASSERT_TRUE(Restart(c, settings));
    const fs::path staged = c.folder_ / "staging" / "dag-long.pdf";
    WriteFileBytes(staged, PageTreeDagPdf(16));
    ASSERT_EQ(0, chmod(staged.c_str(), 0644));
    ASSERT_TRUE(DropAsNobody(c, staged, "in-docs"));
    const fs::path tiff = c.folder_ / "Temp" / "pdftemp.tif";
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(tiff) && fs::file_size(tiff) > 100'000; }, 60s))
        << "the conversion did not get going\n"
        << c.Waiting();
    const std::uintmax_t convertedBytes = fs::file_size(tiff);
    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_TRUE(c.Stop());
    const double stopSeconds = Seconds(stopping);
    EXPECT_LT(stopSeconds, 30.0);
    EXPECT_EQ("success", Tool({"systemctl", "show", "--property=Result", "--value", kUnit}))
        << "systemd had to kill the program";
    EXPECT_EQ(ReadFileBytes(staged), ReadFileBytes(c.folder_ / "in-docs" / "dag-long.pdf"));
    // A stop is no failure of the document.
    EXPECT_EQ(std::vector<std::string>{}, ErrorsNaming(c, "dag-long.pdf"));
    std::printf("security: stop during the conversion of dag-long.pdf (%ju KB of TIFF): %.1f s\n",
                convertedBytes >> 10, stopSeconds);
  }
}
