// The fault campaign: the installed program runs as the service (under an ordinary account) while
// files of the three kinds flow through three channels, and the test does what happens to a print
// server: the process is killed outright at random moments and started again, the spooler stops
// for 20 seconds, a queue is disabled, rejects jobs and goes away, Temp fills up, an archive folder
// is missing or unwritable and a channel folder does not let the file go. Afterwards no file is
// lost, none was printed again while it lay unchanged after a failed after-print step, the program
// never crashed, a clean stop leaves nothing in Temp and every log file is well-formed UTF-16.
//
// It runs alone (ctest -L campaign), inside the harness's systemd, against the namespace's own
// CUPS daemon, which it stops and starts again. The counts are printed; SPOOLWATCH_CAMPAIGN_SEED
// repeats a run's random moments.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Campaign.h"
#include "Fixtures.h"
#include "SystemdSupport.h"
#include "TestSpooler.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace campaign;

TEST(FaultCampaign, NothingLostNorPrintedAgainUnderFaults) {
  REQUIRE_TEST_SYSTEMD();
  Campaign c;
  const std::string cupsServer = c.OpenSpooler();
  ASSERT_FALSE(cupsServer.empty());
  ASSERT_NO_FATAL_FAILURE(c.Install(cupsServer));
  struct Cleanup {
    Campaign& c;
    ~Cleanup() {
      std::string ignored;
      RunTool({"umount", (c.folder_ / "Temp").string()}, &ignored);
      c.Remove();
    }
  } cleanup{c};
  ASSERT_TRUE(c.Start());
  const auto drained = [&](std::chrono::seconds limit) {
    return WaitUntil([&] { return c.FoldersEmpty(); }, limit);
  };

  // 1. Killed outright at random moments while 200 files flow in, started again each time.
  const auto killPhase = std::chrono::steady_clock::now();
  while (c.counts_.kills < 30 || c.inputs_.size() < 200) {
    const int burst = c.inputs_.size() < 200 ? c.Random(3, 10) : 0;
    for (int i = 0; i < burst; ++i) c.DropAny();
    Sleep(std::chrono::milliseconds(c.Random(300, 3000)));
    ASSERT_NO_FATAL_FAILURE(c.KillAndRestart());
  }
  EXPECT_TRUE(drained(120s)) << "after the kills\n" << c.Waiting();
  const double killSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - killPhase).count();
  const std::vector<int> afterKills = c.Captures();
  for (int n : afterKills) c.counts_.printedTwiceAfterKill += n > 1 ? 1 : 0;

  // 2. The spooler stops for 20 seconds: files wait in their folders and print afterwards.
  ASSERT_EQ(0, RunTool({"env", "SPOOLWATCH_KEEP_CUPSD=1", "bash",
                        SPOOLWATCH_CUPSD_SCRIPTS "/stop-cupsd.sh", SPOOLWATCH_TEST_CUPSD_DIR}));
  std::vector<const Input*> waiting;
  for (int i = 0; i < 6; ++i)
    waiting.push_back(&c.Drop(static_cast<Kind>(i % 3), i % 3 == 0   ? "in-raw"
                                                        : i % 3 == 1 ? "in-picture"
                                                                     : "in-pdf"));
  Sleep(20s);
  for (const Input* in : waiting)
    EXPECT_TRUE(fs::exists(in->folder / in->name)) << in->name << " went while CUPS was down";
  ASSERT_EQ(
      0, RunTool({"bash", SPOOLWATCH_CUPSD_SCRIPTS "/resume-cupsd.sh", SPOOLWATCH_TEST_CUPSD_DIR}));
  EXPECT_TRUE(drained(60s)) << "after CUPS came back\n" << c.Waiting();
  c.CheckAlive();

  // 3. A queue disabled (jobs wait in it), rejecting (files wait in the folder), then deleted.
  ASSERT_TRUE(testspooler::RunTool("cupsdisable c-raw"));
  for (int i = 0; i < 3; ++i) c.Drop(Kind::Raw, "in-raw");
  EXPECT_TRUE(drained(30s)) << c.Waiting();
  ASSERT_TRUE(testspooler::RunTool("cupsenable c-raw"));
  ASSERT_TRUE(testspooler::RunTool("cupsreject c-raw"));
  const Input& rejected = c.Drop(Kind::Raw, "in-raw");
  Sleep(4s);
  EXPECT_TRUE(fs::exists(rejected.folder / rejected.name)) << "a refused job counted as printed";
  ASSERT_TRUE(testspooler::RunTool("cupsaccept c-raw"));
  EXPECT_TRUE(drained(30s)) << c.Waiting();
  // The queue goes only once CUPS has completed what it took: deleting it earlier would cancel
  // a job the test counts as printed.
  const auto settled = [&] {
    for (const auto& entry : fs::directory_iterator(c.folder_ / "Temp" / "sent"))
      if (entry.path().extension() == ".copy") return false;
    return true;
  };
  EXPECT_TRUE(WaitUntil(settled, 60s)) << c.Waiting();
  ASSERT_TRUE(testspooler::RunTool("lpadmin -x c-raw"));
  const Input& orphan = c.Drop(Kind::Raw, "in-raw");
  Sleep(4s);
  EXPECT_TRUE(fs::exists(orphan.folder / orphan.name)) << "printed on a deleted queue";
  ASSERT_NO_FATAL_FAILURE(c.AddQueue("c-raw"));
  EXPECT_TRUE(drained(30s)) << c.Waiting();
  c.CheckAlive();

  // 4. Temp on a full file system: the file that does not fit waits; a smaller one behind it is
  // not blocked by what the failed copy left; after the file system has room all print.
  ASSERT_EQ(0, RunTool({"mount", "-t", "tmpfs", "-o", "size=64k,mode=0777", "tmpfs",
                        (c.folder_ / "Temp").string()}));
  const Input& big = c.Drop(Kind::Raw, "in-raw", 256 * 1024);
  Sleep(3s);
  EXPECT_TRUE(fs::exists(big.folder / big.name));
  const Input& small = c.Drop(Kind::Picture, "in-picture");
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(small.folder / small.name); }, 20s))
      << "a full Temp blocked the next job\n"
      << c.Waiting();
  ASSERT_EQ(0, RunTool({"umount", "-l", (c.folder_ / "Temp").string()}));
  EXPECT_TRUE(drained(30s)) << c.Waiting();
  c.CheckAlive();

  // 5. After-print steps that cannot succeed: an archive folder that is missing, then one the
  // service may not write, and a channel folder that does not let the file go. Nothing may be
  // printed again while such a file lies unchanged.
  const Input& toArchive = c.Drop(Kind::Raw, "in-archive");
  ASSERT_EQ(0, chmod((c.folder_ / "in-kept").c_str(), 0555));
  ASSERT_EQ(0, chown((c.folder_ / "in-kept").c_str(), 0, 0));
  const Input& kept = c.Drop(Kind::Raw, "in-kept");
  // Longer than a pass with all its move retries (10 x 2 s): a file printed at every pass shows.
  Sleep(25s);
  fs::create_directory(c.folder_ / "no-archive");
  ASSERT_EQ(0, chmod((c.folder_ / "no-archive").c_str(), 0555));
  Sleep(15s);
  EXPECT_TRUE(fs::exists(toArchive.folder / toArchive.name));
  EXPECT_TRUE(fs::exists(kept.folder / kept.name));
  for (const Input* in : {&toArchive, &kept}) {
    const int printed = c.CapturesOf(*in);
    if (printed > 1) ++c.counts_.printedAgainAfterFailedStep;
    EXPECT_LE(printed, 1) << in->name << " printed again while it lay unchanged";
    // The step is checked before the file is printed: a file that cannot leave is not printed.
    EXPECT_EQ(printed, 0) << in->name << " printed although it could not be removed or moved";
  }
  // Once the steps can succeed, both files print (at most once more) and leave.
  ASSERT_EQ(0, chmod((c.folder_ / "no-archive").c_str(), 0777));
  ASSERT_EQ(0, chmod((c.folder_ / "in-kept").c_str(), 0777));
  EXPECT_TRUE(WaitUntil(
      [&] {
        return !fs::exists(toArchive.folder / toArchive.name) &&
               !fs::exists(kept.folder / kept.name);
      },
      60s))
      << c.Waiting();
  c.CheckAlive();

  // 6. A clean stop: nothing stays in Temp; every log is well-formed.
  ASSERT_TRUE(c.Stop());
  EXPECT_EQ("success", Tool({"systemctl", "show", "--property=Result", "--value", kUnit}));
  // Copies held in Temp/sent until CUPS completes their jobs outlive a stop by design (they are
  // followed again at the next start); only the work files directly in Temp are leftovers.
  for (const auto& entry : fs::directory_iterator(c.folder_ / "Temp")) {
    if (!entry.is_regular_file()) continue;
    ++c.counts_.tempLeftovers;
    ADD_FAILURE() << "left in Temp: " << entry.path();
  }
  for (const auto& entry : fs::directory_iterator(c.folder_.Path())) {
    if (entry.path().extension() != ".log") continue;
    std::string problem;
    if (!WellFormedUtf16Log(entry.path(), &problem)) {
      ++c.counts_.badLogs;
      ADD_FAILURE() << entry.path() << ": " << problem;
    }
  }
  c.counts_.lost = c.Lost();

  int byKind[3] = {0, 0, 0};
  for (const Input& in : c.inputs_) ++byKind[static_cast<int>(in.kind)];
  std::printf(
      "campaign: %zu files (%d %s, %d %s, %d %s) through 3 channels and 2 fault channels; "
      "%d kill -9 in %.0f s, each followed by a restart; cupsd stopped 20 s; queue disabled, "
      "rejecting, deleted; Temp full; archive missing and unwritable; folder not removable\n",
      c.inputs_.size(), byKind[0], kKindNames[0], byKind[1], kKindNames[1], byKind[2],
      kKindNames[2], c.counts_.kills, killSeconds);
  std::printf(
      "campaign: lost %d, crashes %d, printed again after a failed after-print step %d, "
      "printed twice because a kill came between print and removal %d, left in Temp after a "
      "clean stop %d, ill-formed logs %d\n",
      c.counts_.lost, c.counts_.crashes, c.counts_.printedAgainAfterFailedStep,
      c.counts_.printedTwiceAfterKill, c.counts_.tempLeftovers, c.counts_.badLogs);
  EXPECT_GE(c.counts_.kills, 30);
  EXPECT_GE(c.inputs_.size(), 200u);
  EXPECT_EQ(0, c.counts_.lost);
  EXPECT_EQ(0, c.counts_.crashes);
}
