// How submitted jobs stand, asked of the private CUPS daemon in one request.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSpooler.h"
#include "platform/Spooler.h"

using platform::JobProgress;
using platform::SubmittedJob;
using testspooler::ScopedQueue;

namespace {

// Submits a small raw job; its number, 0 when it was not taken.
int Submit(platform::Spooler& spooler, const std::string& queue) {
  auto printer = spooler.OpenPrinter(queue, platform::PrinterAccess::Normal).value_or(nullptr);
  if (!printer) return 0;
  auto document =
      printer->StartDocument("job states", platform::DocumentFormat::Raw).value_or(nullptr);
  if (!document || !document->Write("data\n", 5) || !document->End()) return 0;
  return document->JobId();
}

TEST(JobStates, EveryJobsEndAndReasonInOneAnswer) {
  ASSERT_TRUE(testspooler::Ready());
  auto spooler = platform::MakeSystemSpooler();
  ScopedQueue failing(ScopedQueue::Kind::Failing);
  ScopedQueue waiting(ScopedQueue::Kind::Raw);
  ASSERT_TRUE(failing.Created() && waiting.Created());
  ASSERT_TRUE(testspooler::RunTool("cupsdisable " + waiting.Name()));
  const int completed = Submit(*spooler, "raw");
  const int aborted = Submit(*spooler, failing.Name());
  const int pending = Submit(*spooler, waiting.Name());
  const int cancelled = Submit(*spooler, waiting.Name());
  ASSERT_TRUE(completed > 0 && aborted > 0 && pending > 0 && cancelled > 0);
  ASSERT_TRUE(testspooler::RunTool("cancel " + std::to_string(cancelled)));
  ASSERT_EQ(testspooler::WaitForJobEnd(completed), testspooler::kJobCompleted);
  ASSERT_EQ(testspooler::WaitForJobEnd(aborted), testspooler::kJobAborted);

  const std::vector<SubmittedJob> jobs = {
      {completed, "raw"},          {aborted, failing.Name()}, {pending, waiting.Name()},
      {cancelled, waiting.Name()}, {completed, "pdf"},  // the number is another printer's job
      {completed + 100000, "raw"},  // no such job: the others are still told apart
      {completed, "RAW"},           // printer names in any letter case
  };
  auto states = spooler->JobStates(jobs);
  ASSERT_TRUE(states) << testspooler::Why(states);
  ASSERT_EQ(states->size(), jobs.size());
  struct Expected {
    JobProgress progress;
    std::string reasonStart;
  };
  const std::vector<Expected> expected = {
      {JobProgress::Completed, ""},
      {JobProgress::Aborted,
       "the capture printer ends job " + std::to_string(aborted) + " with code 1"},
      {JobProgress::Waiting, ""},
      {JobProgress::Cancelled, "job cancelled"},
      {JobProgress::Unknown, "the spooler no longer knows the job"},
      {JobProgress::Unknown, "the spooler no longer knows the job"},
      {JobProgress::Completed, ""},
  };
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*states)[i].id, jobs[i].id);
    EXPECT_EQ((*states)[i].progress, expected[i].progress);
    EXPECT_EQ((*states)[i].reason.substr(0, expected[i].reasonStart.size()),
              expected[i].reasonStart);
    if (expected[i].reasonStart.empty()) {
      EXPECT_EQ((*states)[i].reason, "");
    }
  }
}

TEST(JobStates, ASpoolerThatCannotBeReachedGivesNoStates) {
  auto spooler = platform::MakeSystemSpooler(testspooler::DeadAddress());
  auto error = spooler->JobStates({{1, "raw"}});
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().code, platform::ErrorCode::SpoolerUnreachable);
  EXPECT_FALSE(error.error().text.empty());
  // Nothing to ask: nothing is asked.
  auto none = spooler->JobStates({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
