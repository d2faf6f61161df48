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

// Submits a small raw job; its number, 0 when it was not taken, and its identity.
int Submit(platform::Spooler& spooler, const std::string& queue,
           platform::JobIdentity* identity = nullptr) {
  // Returns 0 when the queue cannot be opened or any step of the document fails; the identity is
  // written only when a pointer is given and the job was accepted.
  auto printer = spooler.OpenPrinter(queue, platform::PrinterAccess::Normal).value_or(nullptr);
  if (!printer) return 0;
  auto document =
      printer->StartDocument("job states", platform::DocumentFormat::Raw).value_or(nullptr);
  if (!document || !document->Write("data\n", 5) || !document->End()) return 0;
  if (identity) *identity = document->Identity();
  return document->JobId();
}

TEST(JobStates, EveryJobsEndAndReasonInOneAnswer) {
  ASSERT_TRUE(testspooler::Ready());
  auto spooler = platform::MakeSystemSpooler();
  ScopedQueue failing(ScopedQueue::Kind::Failing);
  ScopedQueue waiting(ScopedQueue::Kind::Raw);
  ASSERT_TRUE(failing.Created() && waiting.Created());
  // A disabled queue keeps its jobs waiting, so one job stays pending and the next can be
  // cancelled before it prints.
  ASSERT_TRUE(testspooler::RunTool("cupsdisable " + waiting.Name()));
  const int completed = Submit(*spooler, "raw");
  const int aborted = Submit(*spooler, failing.Name());
  const int pending = Submit(*spooler, waiting.Name());
  const int cancelled = Submit(*spooler, waiting.Name());
  ASSERT_TRUE(completed > 0 && aborted > 0 && pending > 0 && cancelled > 0);
  ASSERT_TRUE(testspooler::RunTool("cancel " + std::to_string(cancelled)));
  // Both waits make sure the completed and aborted jobs have reached their final states before the
  // spooler is asked.
  ASSERT_EQ(testspooler::WaitForJobEnd(completed), testspooler::kJobCompleted);
  ASSERT_EQ(testspooler::WaitForJobEnd(aborted), testspooler::kJobAborted);

  // The last three entries test the matching: a number paired with the wrong printer, a number
  // that does not exist, and a printer name in other letter case.
  const std::vector<SubmittedJob> jobs =
      {
          {completed, "raw", {}},          {aborted, failing.Name(), {}},
          {pending, waiting.Name(), {}},   {cancelled, waiting.Name(), {}},
          {completed, "pdf", {}},           // the number is another printer's job
          {completed + 100000, "raw", {}},  // no such job: the others are still told apart
          {completed, "RAW", {}},           // printer names in any letter case
      };
  // All seven jobs are asked about in one call; the answer must have one entry per job, in the
  // order they were given.
  auto states = spooler->JobStates(jobs);
  ASSERT_TRUE(states) << testspooler::Why(states);
  ASSERT_EQ(states->size(), jobs.size());
  // reasonStart is a prefix of the expected reason; an empty prefix means the reason must be
  // empty.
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
    // Comparing only the prefix allows the spooler's reason to go on with details the test does
    // not fix.
    EXPECT_EQ((*states)[i].reason.substr(0, expected[i].reasonStart.size()),
              expected[i].reasonStart);
    if (expected[i].reasonStart.empty()) {
      EXPECT_EQ((*states)[i].reason, "");
    }
  }
}

// A held copy's job is matched by what identifies it beyond its number: after the spooler's
// history was wiped, its numbers are given again to other clients' jobs.
TEST(JobStates, AJobIsMatchedByItsIdentityNotByItsNumberAlone) {
  ASSERT_TRUE(testspooler::Ready());
  auto spooler = platform::MakeSystemSpooler();
  platform::JobIdentity own;
  // The identity the spooler gave at submission: a UUID URN and a creation time.
  const int id = Submit(*spooler, "raw", &own);
  ASSERT_GT(id, 0);
  EXPECT_EQ(own.uuid.rfind("urn:uuid:", 0), 0u) << own.uuid;
  EXPECT_GT(own.createdAt, 0);
  ASSERT_EQ(testspooler::WaitForJobEnd(id), testspooler::kJobCompleted);

  // Same creation time with a different UUID, so only the UUID can tell the two jobs apart.
  const platform::JobIdentity otherUuid{"urn:uuid:00000000-0000-4000-8000-000000000000",
                                        own.createdAt};
  struct Case {
    const char* what;
    SubmittedJob job;
    JobProgress progress;
  };
  // When both sides have a UUID, the UUID decides and a creation time that differs by 7 is
  // ignored. Without a UUID the creation time decides, and with no identity at all the number
  // alone is enough.
  const std::vector<Case> cases = {
      {"the same job", {id, "raw", own}, JobProgress::Completed},
      {"the number of another job", {id, "raw", otherUuid}, JobProgress::Unknown},
      {"the same UUID, a clock that was set",
       {id, "raw", {own.uuid, own.createdAt + 7}},
       JobProgress::Completed},
      {"only the creation time, the same",
       {id, "raw", {"", own.createdAt}},
       JobProgress::Completed},
      {"only the creation time, another",
       {id, "raw", {"", own.createdAt - 3600}},
       JobProgress::Unknown},
      {"no identity (an older record)", {id, "raw", {}}, JobProgress::Completed},
      {"no job of that number", {id + 100000, "raw", own}, JobProgress::Unknown},
  };
  std::vector<SubmittedJob> jobs;
  for (const Case& c : cases) jobs.push_back(c.job);
  auto states = spooler->JobStates(jobs);
  ASSERT_TRUE(states) << testspooler::Why(states);
  ASSERT_EQ(states->size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ((*states)[i].progress, cases[i].progress);
    // An unmatched job reports the fixed reason and an identity that is not known. A matched job
    // reports the spooler's full identity, even when the identity it was asked with was empty.
    if (cases[i].progress == JobProgress::Unknown) {
      EXPECT_EQ((*states)[i].reason, "the spooler no longer knows the job");
      EXPECT_FALSE((*states)[i].identity.Known());
    } else {
      // The identity the spooler knows, for a job whose number alone was known at submission.
      EXPECT_EQ((*states)[i].identity, own);
    }
  }
}

TEST(JobStates, ASpoolerThatCannotBeReachedGivesNoStates) {
  auto spooler = platform::MakeSystemSpooler(testspooler::DeadAddress());
  // With nothing answering at the address, a non-empty request fails with SpoolerUnreachable and a
  // non-empty error text.
  auto error = spooler->JobStates({{1, "raw", {}}});
  ASSERT_FALSE(error);
  EXPECT_EQ(error.error().code, platform::ErrorCode::SpoolerUnreachable);
  EXPECT_FALSE(error.error().text.empty());
  // Nothing to ask: nothing is asked.
  auto none = spooler->JobStates({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
