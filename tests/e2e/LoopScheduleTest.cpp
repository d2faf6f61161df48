// The scanning loop without a window sleeps until its next due pass, yet keeps its schedule: a
// pass about once a second, and a stop from the service manager ends the wait at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ScanningLoopFixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A channel on a missing folder reports this at every pass: the passes become visible.
const std::string kNoFolder = "Couldn't open input directory";
const std::string kStarted = "Print channel scanning started, waiting for new print files now ...";

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

TEST(LoopSchedule, PassesComeAboutOnceASecond) {
  RunningKernel run;
  run.AddChannel({.inputFolder = (run.AppDir() / "missing").string(), .printer = "none"});
  run.Start();
  ASSERT_TRUE(WaitUntil([&] { return run.Messages().Count(kNoFolder) >= 5; }))
      << testing::PrintToString(run.Messages().Texts());
  run.Stop();

  const std::vector<Clock::time_point> passes = run.Messages().TimesOf(kNoFolder);
  std::vector<double> gaps;
  for (std::size_t i = 1; i < passes.size(); ++i)
    gaps.push_back(Seconds(passes[i] - passes[i - 1]));
  // Never sooner than a second after the last pass; a busy machine may delay one now and then.
  for (double gap : gaps) EXPECT_GE(gap, 0.9) << testing::PrintToString(gaps);
  std::sort(gaps.begin(), gaps.end());
  EXPECT_LE(gaps[gaps.size() / 2], 1.5) << testing::PrintToString(gaps);
}

TEST(LoopSchedule, AStopEndsTheWaitForTheNextPassAtOnce) {
  struct Case {
    const char* when;
    int passesBefore;  // passes seen before the stop is sent
    milliseconds after;
  };
  // Before the first pass (due a second after the start) and between two passes.
  const Case cases[] = {{"before the first pass", 0, milliseconds(150)},
                        {"between passes", 2, milliseconds(300)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    RunningKernel run;
    run.AddChannel({.inputFolder = (run.AppDir() / "missing").string(), .printer = "none"});
    run.Start();
    ASSERT_TRUE(WaitUntil([&] {
      return run.Messages().Count(kStarted) == 1 &&
             run.Messages().Count(kNoFolder) >= c.passesBefore;
    }));
    std::this_thread::sleep_for(c.after);
    const Clock::time_point stopAt = Clock::now();
    run.Stop();
    const double took = Seconds(Clock::now() - stopAt);
    // The next pass was due half a second or more later.
    EXPECT_LT(took, 0.45);
    const std::vector<std::string> texts = run.Messages().Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ("Print channel scanning stopped", texts.back());
  }
}

}  // namespace
