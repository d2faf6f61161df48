#include <gtest/gtest.h>

#include <filesystem>

#include "KernelState.h"
#include "PdfKernel.h"
#include "PdfSamples.h"
#include "TestSpooler.h"
#include "TiffPages.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "printing/QuickPDFDLL0815.h"

namespace fs = std::filesystem;
using testspooler::ScopedQueue;

namespace {

class PdfPrinting : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(testspooler::Ready()); }

  // Prints a 3-page PDF named in.pdf on a queue of this test's own; returns the job's result.
  bool Print(PdfKernel& k, const std::string& queue, int copies) {
    pdf = k.dir / "Temp" / "printfile.pdf";
    WriteSamplePdf(pdf.string(), 3);
    StateOf(k.kernel).CurrentChannel.Copies.Set(copies);
    k.StartJob(copies);
    last = k.kernel.PrintPdfFile(platform::Path(pdf.string()), platform::Utf8ToUtf16(queue),
                                 u"in.pdf");
    return !last.Failed();
  }

  fs::path pdf;
  JobOutcome last;
};

// Everything but the scaling option and the job's own attributes must be the same.
std::string OptionsWithout(const std::string& options, const std::string& drop) {
  std::string kept;
  std::size_t start = 0;
  while (start < options.size()) {
    std::size_t end = options.find(' ', start);
    if (end == std::string::npos) end = options.size();
    const std::string option = options.substr(start, end - start);
    if (option.rfind(drop + "=", 0) != 0 && option.rfind("job-uuid=", 0) != 0 &&
        option.rfind("job-originating-host-name=", 0) != 0 && option.rfind("time-at-", 0) != 0)
      kept += option + " ";
    start = end + 1;
  }
  return kept;
}

}  // namespace

TEST_F(PdfPrinting, SqEnginePrintsEachCopyAsAJobOfItsOwn) {
  ScopedQueue queue(ScopedQueue::Kind::Pdf);
  ASSERT_TRUE(queue.Created());
  PdfKernel k;
  k.kernel.InitPdfModule();
  ASSERT_TRUE(Print(k, queue.Name(), 2));
  EXPECT_FALSE(last.Failed()) << platform::Utf16ToUtf8(last.text);
  EXPECT_EQ(0, k.kernel.JobCopies());

  const auto jobs = testspooler::WaitForJobs(queue.Name(), 2);
  ASSERT_EQ(2u, jobs.size());
  for (const auto& job : jobs) {
    SCOPED_TRACE("job " + std::to_string(job.id));
    EXPECT_EQ("Spoolwatcher in.pdf", job.meta.at("title"));
    EXPECT_EQ("application/pdf", job.meta.at("content-type"));
    EXPECT_EQ("1-999", job.Option("page-ranges"));
    EXPECT_EQ("fit", job.Option("print-scaling"));
    const auto colours = PdfPageCentreColours(job.data);
    ASSERT_EQ(3u, colours.size());
    for (int page = 1; page <= 3; ++page)
      EXPECT_TRUE(ColourNear(SamplePageColour(page), colours[page - 1], 12)) << "page " << page;
  }
  // The document was removed from the library at the end of the job: the next one loads afresh.
  EXPECT_EQ(0, StateOf(k.kernel).PdfLibrary->GetDocumentID(1));
  EXPECT_TRUE(fs::exists(pdf));
}

TEST_F(PdfPrinting, NoFitChangesOnlyTheScalingOption) {
  ScopedQueue queue(ScopedQueue::Kind::Pdf);
  ASSERT_TRUE(queue.Created());
  PdfKernel k;
  k.kernel.InitPdfModule();
  ASSERT_TRUE(Print(k, queue.Name(), 1));
  StateOf(k.kernel).CurrentChannel.PdfNoFit = 1;
  ASSERT_TRUE(Print(k, queue.Name(), 1));

  const auto jobs = testspooler::WaitForJobs(queue.Name(), 2);
  ASSERT_EQ(2u, jobs.size());
  EXPECT_EQ("fit", jobs[0].Option("print-scaling"));
  EXPECT_EQ("none", jobs[1].Option("print-scaling"));
  EXPECT_EQ(OptionsWithout(jobs[0].meta.at("options"), "print-scaling"),
            OptionsWithout(jobs[1].meta.at("options"), "print-scaling"));
  EXPECT_EQ(jobs[0].meta.at("title"), jobs[1].meta.at("title"));
}

// A job CUPS refuses fails the whole print: no further copies are tried.
TEST_F(PdfPrinting, ARefusedJobFailsAndStopsTheCopies) {
  for (const std::string queue : {"rejecting", "no-such-queue"}) {
    SCOPED_TRACE(queue);
    PdfKernel k;
    k.kernel.InitPdfModule();
    EXPECT_FALSE(Print(k, queue, 3));
    EXPECT_EQ(JobOutcome::Fault::Printer, last.fault);
    EXPECT_EQ(u"ERROR PDF-printout failed", last.text);
    EXPECT_LT(k.kernel.JobCopies(), 1);
    EXPECT_TRUE(testspooler::ActiveJobs("rejecting").empty());
    EXPECT_EQ(0, StateOf(k.kernel).PdfLibrary->GetDocumentID(1));
  }
}

// The engine switched from HQ to SQ while scanning (the settings file was read again) prints the
// next PDF with the SQ engine, without a new start of scanning.
TEST_F(PdfPrinting, SwitchToTheSqEngineTakesEffectAtTheNextFile) {
  ScopedQueue queue(ScopedQueue::Kind::Pdf);
  ASSERT_TRUE(queue.Created());
  PdfKernel k;
  StateOf(k.kernel).UseHQengine = true;
  k.kernel.InitPdfModule();
  ASSERT_FALSE(StateOf(k.kernel).PdfLibrary);
  StateOf(k.kernel).UseHQengine = false;
  ASSERT_TRUE(Print(k, queue.Name(), 1)) << platform::Utf16ToUtf8(last.text);
  const auto jobs = testspooler::WaitForJobs(queue.Name(), 1);
  ASSERT_EQ(1u, jobs.size());
  EXPECT_EQ("Spoolwatcher in.pdf", jobs[0].meta.at("title"));
  EXPECT_EQ((std::vector<std::string>{"PDF module successfully initialized"}), k.messages.Texts());
}
