// The spooler layer against the private CUPS daemon: printers, documents, faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fixtures.h"
#include "TestSpooler.h"
#include "platform/Spooler.h"

using platform::DocumentFormat;
using platform::ErrorCode;
using platform::PrinterAccess;
using testspooler::Why;

namespace {

// Fixture that gives every test a fresh spooler on the default daemon address; when the harness
// daemon is not ready the fatal assertion in SetUp stops the test before its body runs.
class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    spooler = platform::MakeSystemSpooler();
  }
  // Owned per test; tests that need an unreachable daemon build a second spooler of their own and
  // leave this one on the live daemon.
  std::unique_ptr<platform::Spooler> spooler;
};

// Every byte value, so that NUL, ESC and 0xFF travel too, in more than three writes' worth.
std::string AllByteValues(std::size_t size) {
  std::string bytes(size, '\0');
  // Because 7 is odd, i * 7 & 0xFF meets all 256 values in every run of 256 indices, and i / 256
  // shifts each run so the runs differ: i = 1 gives 7, i = 256 gives (1792 + 1) & 0xFF = 1.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return bytes;
}

// A one-page PDF with a correct cross-reference table.
std::string SmallPdf() {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
      "<< /Length 35 >>\nstream\n0 0 1 rg 100 100 200 200 re f\nendstream"};
  return PdfFromObjects(objects);
}

// Sends at most piece bytes per Write, the last call shorter, and stops at the first refused
// Write; empty input makes no call and returns true.
bool WriteInPieces(platform::Document& document, const std::string& bytes, std::size_t piece) {
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    if (!document.Write(bytes.data() + at, std::min(piece, bytes.size() - at))) return false;
  return true;
}

// A lookup ignores case but reports the queue's own spelling, and a missing queue and a dead
// daemon give different codes, so a caller can tell them apart.
TEST_F(SpoolerTest, OpensPrintersIgnoringLetterCaseAndTellsMissingFromUnreachable) {
  auto printer = spooler->OpenPrinter("RaW", PrinterAccess::Normal);
  ASSERT_TRUE(printer) << Why(printer);
  EXPECT_EQ((*printer)->Name(), "raw");
  auto full = spooler->OpenPrinter("pdf", PrinterAccess::Full);
  EXPECT_TRUE(full) << Why(full);

  // The empty name, the slash and the blank must all come back as PrinterNotFound with readable
  // text, not as any other error.
  for (const char* name : {"no-such-printer", "", "raw/instance", "two words"}) {
    auto missing = spooler->OpenPrinter(name, PrinterAccess::Normal);
    ASSERT_FALSE(missing) << name;
    EXPECT_EQ(missing.error().code, ErrorCode::PrinterNotFound) << name;
    EXPECT_NE(missing.error().text.find("not found"), std::string::npos) << missing.error().text;
  }

  // A separate spooler pointed at a dead address; both a lookup and a listing must report
  // SpoolerUnreachable rather than an empty or missing result.
  auto dead = platform::MakeSystemSpooler(testspooler::DeadAddress());
  auto down = dead->OpenPrinter("raw", PrinterAccess::Normal);
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().code, ErrorCode::SpoolerUnreachable);
  EXPECT_NE(down.error().text.find("cannot be reached"), std::string::npos) << down.error().text;
  auto listDown = dead->PrinterNames();
  ASSERT_FALSE(listDown);
  EXPECT_EQ(listDown.error().code, ErrorCode::SpoolerUnreachable);
}

TEST_F(SpoolerTest, ListsPrinterNamesAsTheSpoolerSpellsThem) {
  // The temporary queue's name must appear exactly as the spooler spells it, next to the harness's
  // five fixed queues.
  testspooler::ScopedQueue mixed(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(mixed.Created());
  auto names = spooler->PrinterNames();
  ASSERT_TRUE(names) << Why(names);
  for (const char* expected : {"raw", "pdf", "failing", "slow", "rejecting"})
    EXPECT_NE(std::find(names->begin(), names->end(), expected), names->end()) << expected;
  EXPECT_NE(std::find(names->begin(), names->end(), mixed.Name()), names->end());
  // std::is_sorted compares bytes with operator<, so the list must be in plain byte order.
  EXPECT_TRUE(std::is_sorted(names->begin(), names->end()));
}

TEST_F(SpoolerTest, ReadsAndSetsTheDefaultPrinter) {
  // Lives until the test ends, so every change to the daemon-wide default happens while it is
  // held.
  testspooler::DefaultPrinterLock lock;
  // An unset default reads as empty, and then the restore at the end is skipped.
  std::string before = spooler->DefaultPrinter().value_or("");
  // Setting "PDF" and reading back "pdf" shows that setting also ignores case and stores the
  // queue's spelling.
  auto set = spooler->SetDefaultPrinter("PDF");
  ASSERT_TRUE(set) << Why(set);
  EXPECT_EQ(spooler->DefaultPrinter().value_or(""), "pdf");
  set = spooler->SetDefaultPrinter("raw");
  ASSERT_TRUE(set) << Why(set);
  EXPECT_EQ(spooler->DefaultPrinter().value_or(""), "raw");
  // A failed set must leave the previous default, "raw", in place.
  auto missing = spooler->SetDefaultPrinter("no-such-printer");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ErrorCode::PrinterNotFound);
  EXPECT_EQ(spooler->DefaultPrinter().value_or(""), "raw");
  if (!before.empty()) {
    EXPECT_TRUE(spooler->SetDefaultPrinter(before));
  }
}

TEST_F(SpoolerTest, RawDocumentArrivesByteForByteInTenThousandByteWrites) {
  auto printer = spooler->OpenPrinter("raw", PrinterAccess::Normal).value_or(nullptr);
  ASSERT_TRUE(printer);
  // The three tail bytes go through std::string(ptr, 3) because a plain literal would stop at the
  // embedded NUL. The total is 15 + 1 + 34567 + 3 = 34586 bytes, which gives four writes of 10000,
  // 10000, 10000 and 4586.
  const std::string bytes = "\x1B%-12345X@PJL\r\n" + std::string(1, '\0') + AllByteValues(34567) +
                            std::string("\xFF\x00\x1B", 3);
  auto started = printer->StartDocument("Spoolwatch File", DocumentFormat::Raw);
  ASSERT_TRUE(started) << Why(started);
  auto& document = *started;
  ASSERT_TRUE(WriteInPieces(*document, bytes, 10000));
  auto ended = document->End();
  ASSERT_TRUE(ended) << Why(ended);
  // The job id is only known to be valid once End has succeeded; zero or a negative value fails
  // the test.
  int id = document->JobId();
  ASSERT_GT(id, 0);

  auto job = testspooler::WaitForJob("raw", id);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->data.size(), bytes.size());
  // Compared with == so that a failure does not print both 34 KB buffers.
  EXPECT_TRUE(job->data == bytes);
  EXPECT_EQ(job->meta["title"], "Spoolwatch File");
  // DocumentFormat::Raw must reach the daemon as this content type; otherwise a filter could
  // change the bytes.
  EXPECT_EQ(job->meta["content-type"], "application/vnd.cups-raw");
  EXPECT_EQ(testspooler::WaitForJobEnd(id), testspooler::kJobCompleted);
}

TEST_F(SpoolerTest, PdfDocumentIsPrintedThroughTheQueuesPdfPath) {
  auto printer = spooler->OpenPrinter("pdf", PrinterAccess::Normal).value_or(nullptr);
  ASSERT_TRUE(printer);
  auto started = printer->StartDocument("Spoolwatcher Bitmap-Printout", DocumentFormat::Pdf);
  ASSERT_TRUE(started) << Why(started);
  auto& document = *started;
  // 100-byte pieces split the PDF across many small writes, including through its header and
  // cross-reference table.
  ASSERT_TRUE(WriteInPieces(*document, SmallPdf(), 100));
  auto ended = document->End();
  ASSERT_TRUE(ended) << Why(ended);

  auto job = testspooler::WaitForJob("pdf", document->JobId());
  ASSERT_TRUE(job);
  // Only the "%PDF-" header of the captured data is checked, not the whole body; the two content
  // types show that the job stayed PDF from submission to output.
  EXPECT_EQ(job->data.compare(0, 5, "%PDF-"), 0);
  EXPECT_EQ(job->meta["title"], "Spoolwatcher Bitmap-Printout");
  EXPECT_EQ(job->meta["content-type"], "application/pdf");
  EXPECT_EQ(job->meta["final-content-type"], "application/pdf");
}

// One document is aborted explicitly and the other is simply destroyed at the end of its loop
// iteration without End. Both must end as canceled, leave no active job and produce no output.
TEST_F(SpoolerTest, AbortAndDroppingAnUnendedDocumentLeaveNoOutputAndNoJob) {
  testspooler::ScopedQueue queue(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(queue.Created());
  auto printer = spooler->OpenPrinter(queue.Name(), PrinterAccess::Normal).value_or(nullptr);
  ASSERT_TRUE(printer);
  std::vector<int> ids;
  for (bool explicitAbort : {true, false}) {
    auto document =
        printer->StartDocument("Spoolwatch File", DocumentFormat::Raw).value_or(nullptr);
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->Write("partial data", 12));
    // The id is taken before Abort so that the canceled job can still be looked up afterwards.
    ids.push_back(document->JobId());
    if (explicitAbort) {
      document->Abort();
      // A second Abort must be harmless. After an abort, both Write and End must refuse.
      document->Abort();
      EXPECT_FALSE(document->Write("more", 4));
      EXPECT_FALSE(document->End());
    }
  }
  for (int id : ids) EXPECT_EQ(testspooler::WaitForJobEnd(id), testspooler::kJobCanceled) << id;
  EXPECT_TRUE(testspooler::ActiveJobs(queue.Name()).empty());
  // A later job on the same queue is printed, and it is the only output there.
  auto later = printer->StartDocument("after", DocumentFormat::Raw).value_or(nullptr);
  // Because && short-circuits, a failed StartDocument (null) never reaches Write.
  ASSERT_TRUE(later && later->Write("x", 1) && later->End());
  auto jobs = testspooler::WaitForJobs(queue.Name(), 1);
  // Exactly one captured job, and it is the later one, so neither canceled document's partial data
  // reached the output.
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].id, later->JobId());
}

TEST_F(SpoolerTest, RefusedAndEmptyDocumentsFailClearlyAndLeaveNoHeldJob) {
  auto rejecting = spooler->OpenPrinter("rejecting", PrinterAccess::Normal).value_or(nullptr);
  ASSERT_TRUE(rejecting);
  auto refused = rejecting->StartDocument("Spoolwatch File", DocumentFormat::Raw);
  ASSERT_FALSE(refused);
  // A queue that rejects jobs fails already at StartDocument, with a text that names the queue,
  // and no job is left held.
  EXPECT_EQ(refused.error().code, ErrorCode::Refused) << refused.error().text;
  EXPECT_NE(refused.error().text.find("rejecting"), std::string::npos) << refused.error().text;
  EXPECT_TRUE(testspooler::ActiveJobs("rejecting").empty());

  testspooler::ScopedQueue queue(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(queue.Created());
  auto printer = spooler->OpenPrinter(queue.Name(), PrinterAccess::Normal).value_or(nullptr);
  ASSERT_TRUE(printer);
  auto empty = printer->StartDocument("empty", DocumentFormat::Raw).value_or(nullptr);
  ASSERT_TRUE(empty);
  // Ending a document with nothing written must fail with a message instead of submitting an empty
  // job.
  auto ended = empty->End();
  ASSERT_FALSE(ended);
  EXPECT_FALSE(ended.error().text.empty());
  // Whatever state the empty job ends in, WaitForJobEnd must not return 0 for it, and nothing may
  // stay active on the queue.
  EXPECT_NE(testspooler::WaitForJobEnd(empty->JobId()), 0);
  EXPECT_TRUE(testspooler::ActiveJobs(queue.Name()).empty());
}

TEST_F(SpoolerTest, QueueDeletedAfterLookupFailsTheDocumentWithoutACrash) {
  testspooler::ScopedQueue before(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(before.Created());
  auto printer = spooler->OpenPrinter(before.Name(), PrinterAccess::Normal).value_or(nullptr);
  ASSERT_TRUE(printer);
  // The queue disappears after the printer handle was obtained; StartDocument must notice and
  // report PrinterNotFound.
  before.Remove();
  auto gone = printer->StartDocument("Spoolwatch File", DocumentFormat::Raw);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code, ErrorCode::PrinterNotFound) << gone.error().text;

  testspooler::ScopedQueue during(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(during.Created());
  auto streaming = spooler->OpenPrinter(during.Name(), PrinterAccess::Normal).value_or(nullptr);
  ASSERT_TRUE(streaming);
  auto document =
      streaming->StartDocument("Spoolwatch File", DocumentFormat::Raw).value_or(nullptr);
  ASSERT_TRUE(document);
  ASSERT_TRUE(document->Write("some bytes", 10));
  // Removed mid-stream, after bytes have already been written.
  during.Remove();
  // Whether this piece still gets through depends on when the server notices; the end fails.
  (void)document->Write("more bytes", 10);
  auto ended = document->End();
  ASSERT_FALSE(ended);
  EXPECT_FALSE(ended.error().text.empty());
  // Even the bytes written before the removal must not show up as output.
  EXPECT_TRUE(testspooler::CapturedJobs(during.Name()).empty());
}

TEST_F(SpoolerTest, DeviceMetricsComeFromTheQueueDefaultsOrTheRawFallback) {
  auto pdf = spooler->OpenPrinter("pdf", PrinterAccess::Normal).value_or(nullptr);
  ASSERT_TRUE(pdf);
  auto metrics = pdf->Metrics();
  ASSERT_TRUE(metrics) << Why(metrics);
  EXPECT_FALSE(metrics->fallback);
  // A4 less 5 mm left and right and 10 mm top and bottom, to the point rounding of the PPD.
  EXPECT_NEAR(metrics->printableWidthMm, 200.0, 0.2);
  EXPECT_NEAR(metrics->printableHeightMm, 277.0, 0.2);
  EXPECT_EQ(metrics->dpiX, 600);
  EXPECT_EQ(metrics->dpiY, 600);

  auto raw = spooler->OpenPrinter("raw", PrinterAccess::Normal).value_or(nullptr);
  ASSERT_TRUE(raw);
  auto rawMetrics = raw->Metrics();
  ASSERT_TRUE(rawMetrics) << Why(rawMetrics);
  // The raw queue has no usable defaults, so every value is one of the platform fallback constants
  // and fallback is set.
  EXPECT_TRUE(rawMetrics->fallback);
  EXPECT_EQ(rawMetrics->printableWidthMm, platform::kFallbackWidthMm);
  EXPECT_EQ(rawMetrics->printableHeightMm, platform::kFallbackHeightMm);
  EXPECT_EQ(rawMetrics->dpiX, platform::kFallbackDpi);
}

}  // namespace

namespace {

// The harness's fault queues behave as the tests of the print paths expect.
TEST_F(SpoolerTest, FailingQueueAbortsJobsAndSlowQueuePrintsLater) {
  auto failing = spooler->OpenPrinter("failing", PrinterAccess::Normal).value_or(nullptr);
  auto slow = spooler->OpenPrinter("slow", PrinterAccess::Normal).value_or(nullptr);
  ASSERT_TRUE(failing && slow);
  auto broken = failing->StartDocument("Spoolwatch File", DocumentFormat::Raw).value_or(nullptr);
  auto late = slow->StartDocument("Spoolwatch File", DocumentFormat::Raw).value_or(nullptr);
  ASSERT_TRUE(broken && late);
  ASSERT_TRUE(broken->Write("x", 1) && late->Write("y", 1));
  // Accepted, or already aborted by the printer: both are honest answers.
  (void)broken->End();
  auto ended = late->End();
  ASSERT_TRUE(ended) << Why(ended);
  // The failing queue's job must end aborted, whether or not its End call succeeded.
  EXPECT_EQ(testspooler::WaitForJobEnd(broken->JobId()), testspooler::kJobAborted);
  // Right after End the slow queue has not printed yet, so there is nothing to read; WaitForJob
  // then waits until the single byte arrives.
  EXPECT_FALSE(testspooler::ReadJob("slow", late->JobId()));
  auto job = testspooler::WaitForJob("slow", late->JobId());
  ASSERT_TRUE(job);
  EXPECT_EQ(job->data, "y");
}

}  // namespace
