// The fault campaign of the held copies: the installed program runs as the service while CUPS
// loses its job history and gives the numbers to other clients' jobs, "Temp/sent" cannot be used
// (another file system, read-only, full), 2,000 files arrive at once at a CUPS that keeps 500
// jobs, and the process is killed outright while copies of failed jobs move into "Failed" on
// another file system. Afterwards no file is lost, none was printed twice, no printed file was
// reported as failed while CUPS still knew its job, and every copy in "Failed" is named in the
// log.
//
// It runs alone (ctest -R fault_campaign_held), inside the harness's systemd, against the
// namespace's own CUPS daemon, which it stops, changes and starts again. The counts are printed;
// SPOOLWATCH_CAMPAIGN_SEED repeats a run's random moments.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Campaign.h"
#include "Fixtures.h"
#include "SystemdSupport.h"
#include "TestSpooler.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace campaign;

namespace {

const fs::path kCupsd = SPOOLWATCH_TEST_CUPSD_DIR;

struct HeldCounts {
  int reusedNumbers = 0;            // held jobs whose numbers went to other clients' jobs
  int reusedInFailed = 0;           // … whose copies went to "Failed" with a line saying so
  int unusableSent[3] = {0, 0, 0};  // files printed while "Temp/sent" could not be used
  int notPrintedLines = 0;          // lines telling that a file was not printed for it
  int drop = 0;                     // files of the big drop
  double dropSeconds = 0;
  int kills = 0;
  int killsDuringCopy = 0;
  int failingFiles = 0;
  int lost = 0;
  int printedTwice = 0;
  int printedReportedFailed = 0;
  int unnamedFailed = 0;
  int namedTwice = 0;
  int partLeft = 0;
};

// The lines of every log of the application directory.
std::vector<std::string> AllLogLines(const Campaign& c) {
  std::vector<std::string> lines;
  for (const auto& entry : fs::directory_iterator(c.folder_.Path())) {
    if (entry.path().extension() != ".log") continue;
    for (std::string& line : LogLines(entry.path())) lines.push_back(std::move(line));
  }
  return lines;
}

// The copies held in "Temp/sent" (their records).
int HeldCount(const Campaign& c) {
  int held = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(c.folder_ / "Temp" / "sent", ec))
    held += entry.path().extension() == ".rec" ? 1 : 0;
  return held;
}

// The lines of the log that are no "successfully sent" ones, for a failure's message.
std::string Told(const Campaign& c) {
  std::string text = "\nthe log:";
  for (const std::string& line : AllLogLines(c))
    if (line.find("successfully sent") == std::string::npos) text += "\n  " + line;
  return text;
}

// The log's ERROR lines, the last 30 of them, for a failure's message.
std::string Errors(const Campaign& c) {
  std::vector<std::string> errors;
  for (const std::string& line : AllLogLines(c))
    if (line.find("ERROR") != std::string::npos) errors.push_back(line);
  std::string text = "\n" + std::to_string(errors.size()) + " ERROR lines, the last ones:";
  for (std::size_t i = errors.size() > 30 ? errors.size() - 30 : 0; i < errors.size(); ++i)
    text += "\n  " + errors[i];
  return text;
}

int LinesContaining(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

// The contents of the files in "Failed".
std::set<std::string> FailedContents(const Campaign& c) {
  std::set<std::string> copies;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(c.folder_ / "Failed", ec))
    if (entry.path().extension() != ".part") copies.insert(ReadFileBytes(entry.path()));
  return copies;
}

// The CUPS daemon stopped, changed by `change` (a shell command run in its folder) and started
// again with the same port and queues.
void ChangeCupsd(const std::string& change) {
  ASSERT_EQ(0, RunTool({"env", "SPOOLWATCH_KEEP_CUPSD=1", "bash",
                        SPOOLWATCH_CUPSD_SCRIPTS "/stop-cupsd.sh", kCupsd.string()}));
  ASSERT_EQ(0, RunTool({"bash", "-c", "cd " + kCupsd.string() + " && " + change}));
  ASSERT_EQ(0, RunTool({"bash", SPOOLWATCH_CUPSD_SCRIPTS "/resume-cupsd.sh", kCupsd.string()}));
}

std::string Owner(const fs::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return "0:0";
  return std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid);
}

}  // namespace

TEST(FaultCampaignHeld, HeldCopiesLoseNothingAndTellEverything) {
  REQUIRE_TEST_SYSTEMD();
  Campaign c;
  const std::string cupsServer = c.OpenSpooler();
  ASSERT_FALSE(cupsServer.empty());
  ASSERT_NO_FATAL_FAILURE(c.Install(cupsServer));
  const fs::path sent = c.folder_ / "Temp" / "sent";
  const fs::path failed = c.folder_ / "Failed";
  struct Cleanup {
    Campaign& c;
    ~Cleanup() {
      std::string ignored;
      for (const char* sub : {"Temp/sent", "Temp", "Failed"})
        RunTool({"umount", "-l", (c.folder_ / sub).string()}, &ignored);
      c.Remove();
    }
  } cleanup{c};
  HeldCounts n;
  ASSERT_TRUE(c.Start());
  const auto drained = [&](std::chrono::seconds limit) {
    return WaitUntil([&] { return c.FoldersEmpty(); }, limit);
  };
  // Whether an input's copy is in "Failed".
  const auto inFailed = [&](const Input& in) { return FailedContents(c).count(in.bytes) > 0; };

  // 1. CUPS loses its history while four jobs wait (the queue disabled), and other clients' jobs
  // take their numbers. The held copies are not taken for those jobs: they go to "Failed" with a
  // line that says CUPS no longer knows their jobs.
  ASSERT_TRUE(testspooler::RunTool("cupsdisable c-raw"));
  // Indices: inputs_ grows with every drop.
  std::vector<std::size_t> waiting;
  for (int i = 0; i < 4; ++i) {
    c.Drop(Kind::Raw, "in-raw");
    waiting.push_back(c.inputs_.size() - 1);
  }
  ASSERT_TRUE(drained(60s)) << c.Waiting();
  ASSERT_TRUE(WaitUntil([&] { return HeldCount(c) == 4; }, 20s));
  ASSERT_TRUE(c.Stop());
  ASSERT_NO_FATAL_FAILURE(ChangeCupsd("rm -f spool/c* spool/d* cache/job.cache"));
  ASSERT_TRUE(testspooler::RunTool("cupsenable c-raw"));
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(testspooler::RunTool("lp -d c-raw -o raw /etc/hostname"));
  ASSERT_TRUE(c.Start());
  EXPECT_TRUE(WaitUntil(
      [&] {
        return std::all_of(waiting.begin(), waiting.end(),
                           [&](std::size_t i) { return inFailed(c.inputs_[i]); });
      },
      30s));
  for (std::size_t i : waiting) {
    ++n.reusedNumbers;
    n.reusedInFailed += inFailed(c.inputs_[i]) ? 1 : 0;
  }
  EXPECT_EQ(n.reusedInFailed, n.reusedNumbers) << Told(c);
  EXPECT_EQ(LinesContaining(AllLogLines(c), "ERROR The spooler no longer knows job"), 4);

  // 2. "Temp/sent" cannot hold a copy: on a file system of its own, read-only, full. Nothing is
  // printed meanwhile, one line tells it per file; afterwards every file prints once.
  struct Unusable {
    const char* what;
    std::vector<std::vector<std::string>> setUp;
    std::vector<std::vector<std::string>> tearDown;
  };
  const std::string owner = Owner(c.folder_ / "Temp");
  const std::vector<Unusable> ways = {
      {"another file system",
       {{"mount", "-t", "tmpfs", "-o", "size=1m,mode=0700", "tmpfs", sent.string()},
        {"chown", owner, sent.string()}},
       {{"umount", sent.string()}}},
      {"read-only",
       {{"mount", "--bind", sent.string(), sent.string()},
        {"mount", "-o", "remount,bind,ro", sent.string()}},
       {{"umount", sent.string()}}},
      // Room for the temporary print file, none for a record: every inode but one is taken.
      {"full",
       {{"mount", "-t", "tmpfs", "-o", "size=8m,nr_inodes=8,mode=0700", "tmpfs",
         (c.folder_ / "Temp").string()},
        {"mkdir", "-m", "0700", sent.string()},
        {"bash", "-c",
         "for i in 1 2 3 4 5 6 7 8; do touch " + (sent / "filler").string() +
             "$i 2>/dev/null; done; rm -f " + (sent / "filler1").string()},
        {"chown", "-R", owner, (c.folder_ / "Temp").string()}},
       {{"umount", (c.folder_ / "Temp").string()}}},
  };
  for (std::size_t w = 0; w < ways.size(); ++w) {
    SCOPED_TRACE(ways[w].what);
    ASSERT_TRUE(c.Stop());
    for (const auto& command : ways[w].setUp) ASSERT_EQ(0, RunTool(command)) << command[0];
    ASSERT_TRUE(c.Start());
    std::vector<std::size_t> blocked;
    for (int i = 0; i < 3; ++i) {
      c.Drop(Kind::Raw, "in-raw");
      blocked.push_back(c.inputs_.size() - 1);
    }
    // Several passes go by.
    Sleep(8s);
    const std::vector<std::string> lines = AllLogLines(c);
    for (std::size_t i : blocked) {
      const Input* in = &c.inputs_[i];
      n.unusableSent[w] += c.CapturesOf(*in);
      EXPECT_TRUE(fs::exists(in->folder / in->name)) << in->name;
      const int told = LinesContaining(
          lines, "ERROR File " + in->name + " is not printed because no copy of it can be kept");
      n.notPrintedLines += told;
      // The pass ends at the first such file: the later ones are not tried meanwhile.
      EXPECT_LE(told, 1) << in->name;
    }
    EXPECT_GE(LinesContaining(lines, "is not printed because no copy of it can be kept"), 1);
    EXPECT_EQ(n.unusableSent[w], 0);
    ASSERT_TRUE(c.Stop());
    for (const auto& command : ways[w].tearDown) ASSERT_EQ(0, RunTool(command)) << command[0];
    ASSERT_TRUE(c.Start());
    EXPECT_TRUE(drained(60s)) << c.Waiting();
    // CUPS prints them after they left their folder.
    EXPECT_TRUE(WaitUntil(
        [&] {
          return std::all_of(blocked.begin(), blocked.end(),
                             [&](std::size_t i) { return c.CapturesOf(c.inputs_[i]) >= 1; });
        },
        30s));
    for (std::size_t i : blocked)
      EXPECT_EQ(c.CapturesOf(c.inputs_[i]), 1) << c.inputs_[i].name << Told(c);
  }

  // 3. 2,000 files in one drop, CUPS keeping no more than 500 jobs: the held jobs are followed
  // while the pass goes on, before CUPS forgets them, so no printed file is reported as failed.
  ASSERT_NO_FATAL_FAILURE(ChangeCupsd("sed -i 's/^MaxJobs .*/MaxJobs 500/' cupsd.conf"));
  const std::size_t firstOfDrop = c.inputs_.size();
  const std::size_t failedBefore = FailedContents(c).size();
  const auto dropStart = std::chrono::steady_clock::now();
  for (int i = 0; i < 2000; ++i) c.Drop(Kind::Raw, "in-raw", 200);
  n.drop = 2000;
  EXPECT_TRUE(drained(600s)) << c.Waiting();
  EXPECT_TRUE(WaitUntil([&] { return fs::is_empty(sent); }, 120s));
  n.dropSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - dropStart).count();
  EXPECT_EQ(FailedContents(c).size(), failedBefore) << Errors(c);
  {
    const std::vector<int> printed = c.Captures();
    const std::set<std::string> kept = FailedContents(c);
    for (std::size_t i = firstOfDrop; i < c.inputs_.size(); ++i) {
      n.printedTwice += printed[i] > 1 ? 1 : 0;
      if (printed[i] >= 1 && kept.count(c.inputs_[i].bytes) > 0) ++n.printedReportedFailed;
    }
  }
  ASSERT_NO_FATAL_FAILURE(ChangeCupsd("sed -i 's/^MaxJobs .*/MaxJobs 0/' cupsd.conf"));

  // 4. kill -9 while copies of failed jobs move into "Failed" on a file system of its own (copied
  // over, 8 to 24 MB each): each copy ends in "Failed", named in the log, and no part of a copy is
  // left there.
  ASSERT_TRUE(c.Stop());
  fs::create_directories(failed);
  ASSERT_EQ(0,
            RunTool({"mount", "-t", "tmpfs", "-o", "size=1g,mode=0700", "tmpfs", failed.string()}));
  ASSERT_EQ(0, RunTool({"chown", owner, failed.string()}));
  ASSERT_TRUE(testspooler::RunTool(
      "lpadmin -p c-raw -v capture:" + testspooler::CaptureFolder("c-raw").string() +
      "?exit=1 -o printer-error-policy=abort-job"));
  ASSERT_TRUE(c.Start());
  // One batch, killed at the moments below; whether a kill lands inside a copy is up to timing, so
  // it is counted, not required.
  // Indices: the list of inputs grows with each batch.
  std::vector<std::size_t> failing;
  const int killsBefore = c.counts_.kills;
  for (int round = 0; round < 1; ++round) {
    const std::size_t firstFailing = c.inputs_.size();
    for (int i = 0; i < 32; ++i)
      c.Drop(Kind::Raw, "in-raw", static_cast<std::size_t>(c.Random(8, 24)) << 20);
    for (std::size_t i = firstFailing; i < c.inputs_.size(); ++i) failing.push_back(i);
    n.failingFiles = static_cast<int>(failing.size());
    // The kills come right when a copy is on its way (part of it in "Failed") or has just arrived
    // under its name, taking turns.
    const int roundKillsBefore = c.counts_.kills;
    auto nextLook = std::chrono::steady_clock::now();
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    std::size_t arrived = 0;
    bool duringCopy = true;
    while (c.counts_.kills - roundKillsBefore < 16 && std::chrono::steady_clock::now() < deadline) {
      bool part = false;
      std::size_t whole = 0;
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(failed, ec)) {
        if (entry.path().extension() == ".part") {
          part = true;
        } else {
          ++whole;
        }
      }
      const bool newArrival = whole > arrived;
      arrived = std::max(arrived, whole);
      if ((duringCopy && part) || (!duringCopy && newArrival)) {
        ASSERT_NO_FATAL_FAILURE(c.KillAndRestart());
        if (duringCopy) ++n.killsDuringCopy;
        duringCopy = !duringCopy;
      } else if (duringCopy && newArrival) {
        // A copy that came and went between two looks: the next kill comes on an arrival.
        duringCopy = false;
      } else if (std::chrono::steady_clock::now() >= nextLook) {
        // All arrived (their contents are compared afterwards): looked at seldom, as it is slow.
        if (!part && whole >= failing.size() && c.FoldersEmpty()) break;
        nextLook = std::chrono::steady_clock::now() + 500ms;
      } else {
        Sleep(1ms);
      }
    }
  }
  n.kills = c.counts_.kills - killsBefore;
  // Slow builds (sanitizers) take minutes over the copies of 32 large files.
  EXPECT_TRUE(drained(600s)) << c.Waiting();
  EXPECT_TRUE(WaitUntil([&] { return fs::is_empty(sent); }, 600s));
  ASSERT_TRUE(c.Stop());
  {
    const std::vector<std::string> lines = AllLogLines(c);
    for (const auto& entry : fs::directory_iterator(failed)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".part") != std::string::npos) {
        ++n.partLeft;
        continue;
      }
      const int named = LinesContaining(lines, "; the file was kept as " + entry.path().string());
      if (named == 0) ++n.unnamedFailed;
      if (named > 1) ++n.namedTwice;
    }
    const std::set<std::string> kept = FailedContents(c);
    for (std::size_t i : failing) {
      const Input& in = c.inputs_[i];
      if (!fs::exists(in.folder / in.name) && kept.count(in.bytes) == 0) {
        ++n.lost;
        std::printf("campaign: lost %s\n", in.name.c_str());
      }
    }
  }
  ASSERT_EQ(0, RunTool({"umount", failed.string()}));
  ASSERT_TRUE(testspooler::RunTool("lpadmin -p c-raw -v capture:" +
                                   testspooler::CaptureFolder("c-raw").string()));

  // Nothing of any kind was lost: each file is printed, or its copy is in "Failed".
  const std::vector<int> printed = c.Captures();
  const std::set<std::string> kept = FailedContents(c);
  for (std::size_t i = 0; i < c.inputs_.size(); ++i) {
    const Input& in = c.inputs_[i];
    if (!failing.empty() && i >= failing.front()) continue;
    if (fs::exists(in.folder / in.name) || printed[i] >= 1 || kept.count(in.bytes) > 0) continue;
    ++n.lost;
    std::printf("campaign: lost %s\n", in.name.c_str());
  }

  std::printf(
      "campaign: job numbers reused after CUPS's history was cleared: %d held, %d of them in "
      "Failed with a line saying CUPS no longer knows the job\n",
      n.reusedNumbers, n.reusedInFailed);
  std::printf(
      "campaign: Temp/sent unusable: printed meanwhile %d (another file system), %d (read-only), "
      "%d (full); %d lines telling a file was not printed\n",
      n.unusableSent[0], n.unusableSent[1], n.unusableSent[2], n.notPrintedLines);
  std::printf(
      "campaign: %d files in one drop at MaxJobs 500 in %.0f s: printed twice %d, printed but "
      "reported failed %d\n",
      n.drop, n.dropSeconds, n.printedTwice, n.printedReportedFailed);
  std::printf(
      "campaign: %d failing files, %d kill -9 as their copies moved into Failed on another file "
      "system (%d during a copy, the others right after one arrived): copies in Failed not named "
      "in the log %d, named twice %d, partial files left %d\n",
      n.failingFiles, n.kills, n.killsDuringCopy, n.unnamedFailed, n.namedTwice, n.partLeft);
  std::printf("campaign: lost %d, crashes %d\n", n.lost, c.counts_.crashes);
  EXPECT_EQ(0, n.lost);
  EXPECT_EQ(0, n.printedTwice);
  EXPECT_EQ(0, n.printedReportedFailed);
  EXPECT_EQ(0, n.unnamedFailed);
  EXPECT_EQ(0, n.partLeft);
  // The kind took place: kills came while copies moved into "Failed".
  EXPECT_GE(n.kills, 1);
  EXPECT_EQ(0, c.counts_.crashes);
}
