// PDF files through job processing on the private spooler: both engines, page images, a damaged
// file. The HQ engine and the page images print through the bitmap printer.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "Fixtures.h"
#include "KernelState.h"
#include "PdfKernel.h"
#include "PdfSamples.h"
#include "TestSpooler.h"
#include "TiffPages.h"
#include "kernel/HeldPrintFile.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace fs = std::filesystem;
using testspooler::ScopedQueue;

namespace {

// The text of a printed PDF, as pdftotext reads it.
std::string TextOf(const std::string& pdfBytes, const fs::path& scratch) {
  WriteFileBytes(scratch, pdfBytes);
  std::string text;
  const std::string command = "pdftotext -layout '" + scratch.string() + "' - 2>/dev/null";
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
    pclose(pipe);
  }
  return text;
}

class PdfJob : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    queue = std::make_unique<ScopedQueue>(ScopedQueue::Kind::Pdf);
    ASSERT_TRUE(queue->Created());
    fs::create_directory(k.dir / "in");
    channel = PrintChannel::Zero();
    channel.Copies.Set(2);
    channel.PrinterName.Set(platform::Utf8ToUtf16(queue->Name()));
    channel.InputFolder.Set(platform::Utf8ToUtf16((k.dir / "in").string()));
    channel.DeleteAfterPrint = 1;
    channel.PrinterDpiX.Set(300);
    channel.PrinterDpiY.Set(300);
    channel.PageWidthMm.Set(200);
    channel.PageHeightMm.Set(287);
    channel.TextNotePosition = 'A';
  }
  bool Job(const std::string& name) {
    StateOf(k.kernel).CurrentChannel = channel;
    return k.kernel.ProcessPrintJob(platform::Path((k.dir / "in" / name).string()),
                                    channel.PrinterName.Get(), platform::Utf8ToUtf16(name), false);
  }
  // The files left in Temp; the copies held until their jobs complete are in a folder of their
  // own (see HeldJobIds).
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(k.dir / "Temp"))
      if (!e.is_directory()) names.push_back(e.path().filename());
    return names;
  }
  // The jobs for which the one held copy of the PDF waits.
  std::vector<int> HeldJobIds() const {
    const auto held = HeldPrintFiles(k.kernel);
    if (held.size() != 1 || ReadFileBytes(held[0].copyPath) != ReadFileBytes(k.dir / "pdf.keep"))
      return {};
    return std::vector<int>(held[0].jobIds.begin(), held[0].jobIds.end());
  }
  static std::vector<int> IdsOf(const std::vector<testspooler::CapturedJob>& jobs) {
    std::vector<int> ids;
    for (const auto& job : jobs) ids.push_back(job.id);
    return ids;
  }

  PdfKernel k;
  std::unique_ptr<ScopedQueue> queue;
  PrintChannel channel;
};

}  // namespace

// All pages and copies in one document, collated, with the bitmap printer's title.
TEST_F(PdfJob, HqEnginePrintsEveryPageAndCopyAsOneDocument) {
  StateOf(k.kernel).UseHQengine = true;
  k.kernel.InitPdfModule();
  WriteSamplePdf((k.dir / "in" / "three.pdf").string(), 3);
  fs::copy_file(k.dir / "in" / "three.pdf", k.dir / "pdf.keep");
  ASSERT_TRUE(Job("three.pdf")) << platform::Utf16ToUtf8(k.kernel.JobMessage());

  const auto jobs = testspooler::WaitForJobs(queue->Name(), 1);
  ASSERT_EQ(1u, jobs.size());
  EXPECT_EQ("Spoolwatcher Bitmap-Printout", jobs[0].meta.at("title"));
  const auto colours = PdfPageCentreColours(jobs[0].data);
  ASSERT_EQ(6u, colours.size());
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(ColourNear(SamplePageColour(i % 3 + 1), colours[i], 12)) << "page " << i + 1;
  EXPECT_FALSE(fs::exists(k.dir / "in" / "three.pdf"));
  EXPECT_TRUE(TempFiles().empty());      // neither the copy nor the intermediate TIFF is left
  EXPECT_EQ(HeldJobIds(), IdsOf(jobs));  // the PDF itself is held for its one job
}

// Each page image is a document of its own; the text note shows the PDF's page and page count.
TEST_F(PdfJob, SqEnginePageImagesPrintOneJobPerPageAndCopy) {
  channel.PdfViaBitmap = 1;
  channel.TextNote.Set(u"Seite <P>/<A>");
  k.kernel.InitPdfModule();
  WriteSamplePdf((k.dir / "in" / "three.pdf").string(), 3);
  fs::copy_file(k.dir / "in" / "three.pdf", k.dir / "pdf.keep");
  ASSERT_TRUE(Job("three.pdf")) << platform::Utf16ToUtf8(k.kernel.JobMessage());

  const auto jobs = testspooler::WaitForJobs(queue->Name(), 6);
  ASSERT_EQ(6u, jobs.size());
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE("job " + std::to_string(i + 1));
    const int page = i % 3 + 1;
    EXPECT_EQ("Spoolwatcher Bitmap-Printout", jobs[i].meta.at("title"));
    const auto colours = PdfPageCentreColours(jobs[i].data);
    ASSERT_EQ(1u, colours.size());
    EXPECT_TRUE(ColourNear(SamplePageColour(page), colours[0], 12));
    EXPECT_NE(std::string::npos,
              TextOf(jobs[i].data, k.dir / "job.pdf").find("Seite " + std::to_string(page) + "/3"));
  }
  EXPECT_TRUE(TempFiles().empty());      // page images and the copy are gone
  EXPECT_EQ(HeldJobIds(), IdsOf(jobs));  // the PDF is held for all six jobs
}

// A page tree that claims more pages than the page limit prints nothing on either engine (the SQ
// engine's page images would print page after page) and the file stays.
TEST_F(PdfJob, APageTreeOverThePageLimitFailsOnEitherEngine) {
  for (const bool hq : {true, false}) {
    SCOPED_TRACE(hq ? "HQ engine" : "SQ engine, page images");
    StateOf(k.kernel).UseHQengine = hq;
    StateOf(k.kernel).MaxPages = 100;
    channel.PdfViaBitmap = hq ? 0 : 1;
    k.kernel.InitPdfModule();
    WriteFileBytes(k.dir / "in" / "dag.pdf", PageTreeDagPdf(10));
    EXPECT_FALSE(Job("dag.pdf"));
    EXPECT_EQ(
        u"ERROR dag.pdf has 1024 pages, more than the page limit of 100 (MaxPages); it "
        u"stays in its folder and is tried again once it changes or the limits do",
        k.kernel.JobMessage());
    EXPECT_TRUE(fs::exists(k.dir / "in" / "dag.pdf"));
  }
  EXPECT_TRUE(testspooler::WaitForJobs(queue->Name(), 1, std::chrono::seconds(2)).empty());
}

// A picture whose decoding needs more memory than the limit fails the document on either engine,
// instead of printing the page without it; the file stays.
TEST_F(PdfJob, APictureOverTheMemoryLimitFailsOnEitherEngine) {
  for (const bool hq : {true, false}) {
    SCOPED_TRACE(hq ? "HQ engine" : "SQ engine, page images");
    StateOf(k.kernel).UseHQengine = hq;
    StateOf(k.kernel).MaxDocumentMemory = 256;
    channel.PdfViaBitmap = hq ? 0 : 1;
    k.kernel.InitPdfModule();
    // 30000 x 120000 dots: 450 MB for the decoder's page.
    WriteFileBytes(k.dir / "in" / "jbig2.pdf", Jbig2PagePdf(30000, 120000));
    EXPECT_FALSE(Job("jbig2.pdf"));
    const std::string message = platform::Utf16ToUtf8(k.kernel.JobMessage());
    // The helper tells the allocation that failed; a sanitizer's allocator ends it instead.
    EXPECT_EQ(0u, message.rfind("ERROR jbig2.pdf ", 0)) << message;
    EXPECT_NE(std::string::npos, message.find("the memory limit of 256 MB (MaxDocumentMemory)"))
        << message;
    EXPECT_TRUE(fs::exists(k.dir / "in" / "jbig2.pdf"));
  }
  EXPECT_TRUE(testspooler::WaitForJobs(queue->Name(), 1, std::chrono::seconds(2)).empty());
}

// A damaged file prints nothing on either engine and stays in its folder for the next pass.
TEST_F(PdfJob, ADamagedPdfFailsPrintsNothingAndStays) {
  WriteDamagedPdf((k.dir / "in" / "broken.pdf").string());
  for (const bool hq : {false, true}) {
    SCOPED_TRACE(hq ? "HQ engine" : "SQ engine");
    StateOf(k.kernel).UseHQengine = hq;
    k.kernel.InitPdfModule();
    EXPECT_FALSE(Job("broken.pdf"));
    // The engines' own lines do not name the input file: job processing adds it.
    const std::string expected =
        (hq ? "ERROR PDF-file couldn't be rendered to " + (k.dir / "Temp" / "pdftemp.tif").string()
            : std::string("ERROR PDF-file couldn't be loaded")) +
        " (file " + (k.dir / "in" / "broken.pdf").string() + ")";
    const auto texts = k.messages.Texts();
    EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), expected));
    EXPECT_TRUE(fs::exists(k.dir / "in" / "broken.pdf"));
  }
  EXPECT_TRUE(testspooler::CapturedJobs(queue->Name()).empty());
  EXPECT_TRUE(testspooler::ActiveJobs(queue->Name()).empty());
}
