// The spooler layer against the private CUPS daemon: printers, documents, faults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fixtures.h"
#include "TestSpooler.h"
#include "platform/Spooler.h"

using platform::DocumentFormat;
using platform::PrinterAccess;
using platform::SpoolerError;
using platform::SpoolerErrorKind;

namespace {

class SpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testspooler::Ready());
    spooler = platform::MakeSystemSpooler();
  }
  std::unique_ptr<platform::Spooler> spooler;
};

// Every byte value, so that NUL, ESC and 0xFF travel too, in more than three writes' worth.
std::string AllByteValues(std::size_t size) {
  std::string bytes(size, '\0');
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

bool WriteInPieces(platform::Document& document, const std::string& bytes, std::size_t piece) {
  for (std::size_t at = 0; at < bytes.size(); at += piece)
    if (!document.Write(bytes.data() + at, std::min(piece, bytes.size() - at))) return false;
  return true;
}

TEST_F(SpoolerTest, OpensPrintersIgnoringLetterCaseAndTellsMissingFromUnreachable) {
  SpoolerError error;
  auto printer = spooler->OpenPrinter("RaW", PrinterAccess::Normal, &error);
  ASSERT_TRUE(printer) << error.text;
  EXPECT_EQ(printer->Name(), "raw");
  EXPECT_TRUE(spooler->OpenPrinter("pdf", PrinterAccess::Full, &error)) << error.text;

  for (const char* name : {"no-such-printer", "", "raw/instance", "two words"}) {
    SpoolerError missing;
    EXPECT_FALSE(spooler->OpenPrinter(name, PrinterAccess::Normal, &missing)) << name;
    EXPECT_EQ(missing.kind, SpoolerErrorKind::PrinterNotFound) << name;
    EXPECT_NE(missing.text.find("not found"), std::string::npos) << missing.text;
  }

  auto dead = platform::MakeSystemSpooler(testspooler::DeadAddress());
  SpoolerError down;
  EXPECT_FALSE(dead->OpenPrinter("raw", PrinterAccess::Normal, &down));
  EXPECT_EQ(down.kind, SpoolerErrorKind::SpoolerUnreachable);
  EXPECT_NE(down.text.find("cannot be reached"), std::string::npos) << down.text;
  SpoolerError listDown;
  EXPECT_FALSE(dead->PrinterNames(&listDown));
  EXPECT_EQ(listDown.kind, SpoolerErrorKind::SpoolerUnreachable);
}

TEST_F(SpoolerTest, ListsPrinterNamesAsTheSpoolerSpellsThem) {
  testspooler::ScopedQueue mixed(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(mixed.Created());
  SpoolerError error;
  auto names = spooler->PrinterNames(&error);
  ASSERT_TRUE(names) << error.text;
  for (const char* expected : {"raw", "pdf", "failing", "slow", "rejecting"})
    EXPECT_NE(std::find(names->begin(), names->end(), expected), names->end()) << expected;
  EXPECT_NE(std::find(names->begin(), names->end(), mixed.Name()), names->end());
  EXPECT_TRUE(std::is_sorted(names->begin(), names->end()));
}

TEST_F(SpoolerTest, ReadsAndSetsTheDefaultPrinter) {
  testspooler::DefaultPrinterLock lock;
  std::string before = spooler->DefaultPrinter();
  SpoolerError error;
  ASSERT_TRUE(spooler->SetDefaultPrinter("PDF", &error)) << error.text;
  EXPECT_EQ(spooler->DefaultPrinter(), "pdf");
  ASSERT_TRUE(spooler->SetDefaultPrinter("raw", &error)) << error.text;
  EXPECT_EQ(spooler->DefaultPrinter(), "raw");
  SpoolerError missing;
  EXPECT_FALSE(spooler->SetDefaultPrinter("no-such-printer", &missing));
  EXPECT_EQ(missing.kind, SpoolerErrorKind::PrinterNotFound);
  EXPECT_EQ(spooler->DefaultPrinter(), "raw");
  if (!before.empty()) spooler->SetDefaultPrinter(before);
}

TEST_F(SpoolerTest, RawDocumentArrivesByteForByteInTenThousandByteWrites) {
  auto printer = spooler->OpenPrinter("raw", PrinterAccess::Normal);
  ASSERT_TRUE(printer);
  const std::string bytes = "\x1B%-12345X@PJL\r\n" + std::string(1, '\0') + AllByteValues(34567) +
                            std::string("\xFF\x00\x1B", 3);
  SpoolerError error;
  auto document = printer->StartDocument("Spoolwatch File", DocumentFormat::Raw, &error);
  ASSERT_TRUE(document) << error.text;
  ASSERT_TRUE(WriteInPieces(*document, bytes, 10000)) << document->Error().text;
  ASSERT_TRUE(document->End()) << document->Error().text;
  int id = document->JobId();
  ASSERT_GT(id, 0);

  auto job = testspooler::WaitForJob("raw", id);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->data.size(), bytes.size());
  EXPECT_TRUE(job->data == bytes);
  EXPECT_EQ(job->meta["title"], "Spoolwatch File");
  EXPECT_EQ(job->meta["content-type"], "application/vnd.cups-raw");
  EXPECT_EQ(testspooler::WaitForJobEnd(id), testspooler::kJobCompleted);
}

TEST_F(SpoolerTest, PdfDocumentIsPrintedThroughTheQueuesPdfPath) {
  auto printer = spooler->OpenPrinter("pdf", PrinterAccess::Normal);
  ASSERT_TRUE(printer);
  SpoolerError error;
  auto document =
      printer->StartDocument("Spoolwatcher Bitmap-Printout", DocumentFormat::Pdf, &error);
  ASSERT_TRUE(document) << error.text;
  ASSERT_TRUE(WriteInPieces(*document, SmallPdf(), 100));
  ASSERT_TRUE(document->End()) << document->Error().text;

  auto job = testspooler::WaitForJob("pdf", document->JobId());
  ASSERT_TRUE(job);
  EXPECT_EQ(job->data.compare(0, 5, "%PDF-"), 0);
  EXPECT_EQ(job->meta["title"], "Spoolwatcher Bitmap-Printout");
  EXPECT_EQ(job->meta["content-type"], "application/pdf");
  EXPECT_EQ(job->meta["final-content-type"], "application/pdf");
}

TEST_F(SpoolerTest, AbortAndDroppingAnUnendedDocumentLeaveNoOutputAndNoJob) {
  testspooler::ScopedQueue queue(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(queue.Created());
  auto printer = spooler->OpenPrinter(queue.Name(), PrinterAccess::Normal);
  ASSERT_TRUE(printer);
  std::vector<int> ids;
  for (bool explicitAbort : {true, false}) {
    auto document = printer->StartDocument("Spoolwatch File", DocumentFormat::Raw);
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->Write("partial data", 12));
    ids.push_back(document->JobId());
    if (explicitAbort) {
      document->Abort();
      document->Abort();
      EXPECT_FALSE(document->Write("more", 4));
      EXPECT_FALSE(document->End());
    }
  }
  for (int id : ids) EXPECT_EQ(testspooler::WaitForJobEnd(id), testspooler::kJobCanceled) << id;
  EXPECT_TRUE(testspooler::ActiveJobs(queue.Name()).empty());
  // A later job on the same queue is printed, and it is the only output there.
  auto later = printer->StartDocument("after", DocumentFormat::Raw);
  ASSERT_TRUE(later && later->Write("x", 1) && later->End());
  auto jobs = testspooler::WaitForJobs(queue.Name(), 1);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].id, later->JobId());
}

TEST_F(SpoolerTest, RefusedAndEmptyDocumentsFailClearlyAndLeaveNoHeldJob) {
  auto rejecting = spooler->OpenPrinter("rejecting", PrinterAccess::Normal);
  ASSERT_TRUE(rejecting);
  SpoolerError error;
  EXPECT_FALSE(rejecting->StartDocument("Spoolwatch File", DocumentFormat::Raw, &error));
  EXPECT_EQ(error.kind, SpoolerErrorKind::Refused) << error.text;
  EXPECT_NE(error.text.find("rejecting"), std::string::npos) << error.text;
  EXPECT_TRUE(testspooler::ActiveJobs("rejecting").empty());

  testspooler::ScopedQueue queue(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(queue.Created());
  auto printer = spooler->OpenPrinter(queue.Name(), PrinterAccess::Normal);
  ASSERT_TRUE(printer);
  auto empty = printer->StartDocument("empty", DocumentFormat::Raw);
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->End());
  EXPECT_FALSE(empty->Error().text.empty());
  EXPECT_NE(testspooler::WaitForJobEnd(empty->JobId()), 0);
  EXPECT_TRUE(testspooler::ActiveJobs(queue.Name()).empty());
}

TEST_F(SpoolerTest, QueueDeletedAfterLookupFailsTheDocumentWithoutACrash) {
  testspooler::ScopedQueue before(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(before.Created());
  auto printer = spooler->OpenPrinter(before.Name(), PrinterAccess::Normal);
  ASSERT_TRUE(printer);
  before.Remove();
  SpoolerError error;
  EXPECT_FALSE(printer->StartDocument("Spoolwatch File", DocumentFormat::Raw, &error));
  EXPECT_EQ(error.kind, SpoolerErrorKind::PrinterNotFound) << error.text;

  testspooler::ScopedQueue during(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(during.Created());
  auto streaming = spooler->OpenPrinter(during.Name(), PrinterAccess::Normal);
  ASSERT_TRUE(streaming);
  auto document = streaming->StartDocument("Spoolwatch File", DocumentFormat::Raw);
  ASSERT_TRUE(document);
  ASSERT_TRUE(document->Write("some bytes", 10));
  during.Remove();
  document->Write("more bytes", 10);
  EXPECT_FALSE(document->End());
  EXPECT_FALSE(document->Error().text.empty());
  EXPECT_TRUE(testspooler::CapturedJobs(during.Name()).empty());
}

TEST_F(SpoolerTest, DeviceMetricsComeFromTheQueueDefaultsOrTheRawFallback) {
  auto pdf = spooler->OpenPrinter("pdf", PrinterAccess::Normal);
  ASSERT_TRUE(pdf);
  SpoolerError error;
  auto metrics = pdf->Metrics(&error);
  ASSERT_TRUE(metrics) << error.text;
  EXPECT_FALSE(metrics->fallback);
  // A4 less 5 mm left and right and 10 mm top and bottom, to the point rounding of the PPD.
  EXPECT_NEAR(metrics->printableWidthMm, 200.0, 0.2);
  EXPECT_NEAR(metrics->printableHeightMm, 277.0, 0.2);
  EXPECT_EQ(metrics->dpiX, 600);
  EXPECT_EQ(metrics->dpiY, 600);

  auto raw = spooler->OpenPrinter("raw", PrinterAccess::Normal);
  ASSERT_TRUE(raw);
  auto rawMetrics = raw->Metrics(&error);
  ASSERT_TRUE(rawMetrics) << error.text;
  EXPECT_TRUE(rawMetrics->fallback);
  EXPECT_EQ(rawMetrics->printableWidthMm, platform::kFallbackWidthMm);
  EXPECT_EQ(rawMetrics->printableHeightMm, platform::kFallbackHeightMm);
  EXPECT_EQ(rawMetrics->dpiX, platform::kFallbackDpi);
}

}  // namespace

namespace {

// The harness's fault queues behave as the tests of the print paths expect.
TEST_F(SpoolerTest, FailingQueueAbortsJobsAndSlowQueuePrintsLater) {
  auto failing = spooler->OpenPrinter("failing", PrinterAccess::Normal);
  auto slow = spooler->OpenPrinter("slow", PrinterAccess::Normal);
  ASSERT_TRUE(failing && slow);
  auto broken = failing->StartDocument("Spoolwatch File", DocumentFormat::Raw);
  auto late = slow->StartDocument("Spoolwatch File", DocumentFormat::Raw);
  ASSERT_TRUE(broken && late);
  ASSERT_TRUE(broken->Write("x", 1) && late->Write("y", 1));
  broken->End();  // accepted, or already aborted by the printer: both are honest answers
  ASSERT_TRUE(late->End()) << late->Error().text;
  EXPECT_EQ(testspooler::WaitForJobEnd(broken->JobId()), testspooler::kJobAborted);
  EXPECT_FALSE(testspooler::ReadJob("slow", late->JobId()));
  auto job = testspooler::WaitForJob("slow", late->JobId());
  ASSERT_TRUE(job);
  EXPECT_EQ(job->data, "y");
}

}  // namespace
