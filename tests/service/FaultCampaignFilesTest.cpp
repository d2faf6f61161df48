// The fault campaign of the dropped file and its folder: the installed program runs as the service
// while the test replaces files under it (a new file renamed onto the name, or the file rewritten
// in place) at random moments between drop and removal, puts a file that fails every time before
// good ones, forces two channels that archive into each other's folders into the channel file,
// and drops files with 255-byte names into a channel that archives beside their namesakes.
// Afterwards no file is lost, none printed twice, none held back by another, nothing loops, and
// every file that stays is named in the log. The counts are printed; SPOOLWATCH_CAMPAIGN_SEED
// repeats a run's random moments.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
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

bool Empty(const Campaign& c, const std::vector<std::string>& folders) {
  return std::all_of(folders.begin(), folders.end(),
                     [&](const std::string& f) { return fs::is_empty(c.folder_ / f); });
}

// Whether a log line names the file: by itself or at the end of its path (so that "f1.prn" is not
// found in a line about "f11.prn").
bool Named(const std::vector<std::string>& lines, const std::string& name) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(" " + name + " ") != std::string::npos ||
           line.find("/" + name) != std::string::npos;
  });
}

}  // namespace

TEST(FaultCampaignFiles, ReplacedFailingLoopingAndLongNamedFilesAreNeitherLostNorPrintedTwice) {
  REQUIRE_TEST_SYSTEMD();
  Campaign c;
  const std::string cupsServer = c.OpenSpooler();
  ASSERT_FALSE(cupsServer.empty());
  // The loop's channels are written into the channel file directly: the window and the shell
  // would have warned.
  ASSERT_NO_FATAL_FAILURE(
      c.Install(cupsServer, {{"in-replace", "c-raw", ""},
                             {"in-replace-archive", "c-raw", "archived-replace"},
                             {"in-blocked", "c-raw", ""},
                             {"in-loop-a", "c-raw", "in-loop-b"},
                             {"in-loop-b", "c-raw", "in-loop-a"},
                             {"in-long", "c-raw", "archived-long"}}));
  c.MakeFolder("archived-replace");
  c.MakeFolder("archived-long");
  struct Cleanup {
    Campaign& c;
    ~Cleanup() { c.Remove(); }
  } cleanup{c};
  ASSERT_TRUE(c.Start());
  const fs::path log = c.folder_ / "Spoolwatcher.log";

  // 1. Replacements at random moments between drop and removal, by rename and in place, for a
  // channel that deletes and one that archives. Files of a few MB make the copy and the printing
  // take a while.
  int byRename = 0;
  int inPlace = 0;
  for (int round = 0; round < 16; ++round) {
    const std::string folder = round % 4 < 2 ? "in-replace" : "in-replace-archive";
    c.Drop(Kind::Raw, folder, static_cast<std::size_t>(c.Random(1, 6)) << 20);
    const std::size_t index = c.inputs_.size() - 1;
    Sleep(std::chrono::milliseconds(c.Random(0, 2500)));
    const bool rewrite = round % 2 == 1;
    c.Replace(index, rewrite);
    ++(rewrite ? inPlace : byRename);
  }
  EXPECT_TRUE(WaitUntil(
      [&] {
        return Empty(c, {"in-replace", "in-replace-archive"});
      },
      120s))
      << "after the replacements\n"
      << c.Waiting();
  c.CheckAlive();

  // 2. A file that fails every time (read-only) and one still being written, listed before good
  // ones: the good ones print; the two wait, named in the log, and print once they can.
  // Dropped while the service is stopped, good files before and after the bad ones: whatever
  // order the file system lists them in, some good files come after a bad one.
  ASSERT_TRUE(c.Stop());
  std::vector<std::size_t> goodIndexes;
  const auto dropGood = [&] {
    for (int i = 0; i < 5; ++i) {
      c.Drop(Kind::Raw, "in-blocked");
      goodIndexes.push_back(c.inputs_.size() - 1);
    }
  };
  dropGood();
  c.Drop(Kind::Raw, "in-blocked", 0, "0-read-only.prn");
  const std::size_t readOnlyIndex = c.inputs_.size() - 1;
  ASSERT_EQ(0, chmod((c.inputs_[readOnlyIndex].folder / "0-read-only.prn").c_str(), 0444));
  c.Drop(Kind::Raw, "in-blocked", 0, "1-being-written.prn");
  const std::size_t writtenIndex = c.inputs_.size() - 1;
  auto writer = std::make_unique<std::ofstream>(
      c.inputs_[writtenIndex].folder / "1-being-written.prn", std::ios::binary | std::ios::app);
  ASSERT_TRUE(writer->is_open());
  dropGood();
  ASSERT_TRUE(c.Start());
  const auto goodGone = [&] {
    return std::none_of(goodIndexes.begin(), goodIndexes.end(), [&](std::size_t i) {
      return fs::exists(c.inputs_[i].folder / c.inputs_[i].name);
    });
  };
  EXPECT_TRUE(WaitUntil(goodGone, 60s)) << "a failing file held back the files after it\n"
                                        << c.Waiting();
  // The spooler's capture comes a moment after the file has left its folder.
  int heldBack = 0;
  WaitUntil(
      [&] {
        const std::vector<int> printed = c.Captures();
        heldBack = static_cast<int>(std::count_if(goodIndexes.begin(), goodIndexes.end(),
                                                  [&](std::size_t i) { return printed[i] == 0; }));
        return heldBack == 0;
      },
      30s);
  const Input& ro = c.inputs_[readOnlyIndex];
  const Input& wr = c.inputs_[writtenIndex];
  EXPECT_TRUE(fs::exists(ro.folder / ro.name));
  EXPECT_TRUE(fs::exists(wr.folder / wr.name));
  EXPECT_TRUE(WaitUntil([&] { return Named(LogLines(log), ro.name); }, 10s))
      << ro.name << " stays without a line";
  writer.reset();
  ASSERT_EQ(0, chmod((ro.folder / ro.name).c_str(), 0644));
  EXPECT_TRUE(WaitUntil([&] { return Empty(c, {"in-blocked"}); }, 60s)) << c.Waiting();
  c.CheckAlive();

  // 3. Two channels archiving into each other's input folders: their files are refused before
  // printing, each named in the log, none printed, none moved.
  std::vector<std::size_t> looped;
  for (int i = 0; i < 6; ++i) {
    c.Drop(Kind::Raw, i % 2 == 0 ? "in-loop-a" : "in-loop-b");
    looped.push_back(c.inputs_.size() - 1);
  }
  Sleep(15s);
  int loopPrints = 0;
  const std::vector<int> afterLoop = c.Captures();
  for (std::size_t i : looped) {
    const Input& in = c.inputs_[i];
    loopPrints += afterLoop[i];
    EXPECT_TRUE(fs::exists(in.folder / in.name)) << in.name << " left its folder";
  }
  c.CheckAlive();

  // 4. 255-byte names, half of them beside a namesake in the archive: a stamped name is shortened
  // to fit and keeps the extension.
  std::vector<std::size_t> longNamed;
  for (int i = 0; i < 6; ++i) {
    std::string name = std::string(1, static_cast<char>('a' + i));
    if (i < 3) {
      name += std::string(250, 'n');
    } else {
      for (int k = 0; k < 125; ++k) name += "\xC3\xA4";  // two bytes each
    }
    name += ".prn";
    ASSERT_EQ(name.size(), 255u);
    if (i % 2 == 0) WriteFileBytes(c.folder_ / "archived-long" / name, "namesake");
    c.Drop(Kind::Raw, "in-long", 0, name);
    longNamed.push_back(c.inputs_.size() - 1);
  }
  EXPECT_TRUE(WaitUntil([&] { return Empty(c, {"in-long"}); }, 60s)) << c.Waiting();
  int longArchived = 0;
  for (const auto& entry : fs::directory_iterator(c.folder_ / "archived-long"))
    longArchived += ReadFileBytes(entry.path()) != "namesake" ? 1 : 0;
  EXPECT_EQ(longArchived, 6);
  c.CheckAlive();

  ASSERT_TRUE(c.Stop());
  const std::vector<std::string> lines = LogLines(log);
  const std::vector<int> captures = c.Captures();
  int printedTwice = 0;
  int keptUnnamed = 0;
  for (std::size_t i = 0; i < c.inputs_.size(); ++i) {
    const Input& in = c.inputs_[i];
    if (captures[i] > 1) {
      ++printedTwice;
      ADD_FAILURE() << in.name << " printed " << captures[i] << " times";
    }
    if (!in.superseded && fs::exists(in.folder / in.name) && !Named(lines, in.name)) {
      ++keptUnnamed;
      ADD_FAILURE() << in.name << " stays in its folder without a line naming it";
    }
  }
  int supersededPrinted = 0;
  for (std::size_t i = 0; i < c.inputs_.size(); ++i)
    supersededPrinted += c.inputs_[i].superseded && captures[i] == 1 ? 1 : 0;
  c.counts_.lost = c.Lost();

  std::printf(
      "campaign: %zu files; %d replaced by a rename, %d rewritten in place (%d of the replaced "
      "contents had printed before); 1 read-only and 1 still-written file before 10 good ones; "
      "6 files in two channels archiving into each other; 6 names of 255 bytes (3 beside a "
      "namesake)\n",
      c.inputs_.size(), byRename, inPlace, supersededPrinted);
  std::printf(
      "campaign: lost %d, printed more than once %d, good files held back %d, printed in the "
      "archive loop %d, long names archived %d of 6, kept files not named in the log %d, "
      "crashes %d\n",
      c.counts_.lost, printedTwice, heldBack, loopPrints, longArchived, keptUnnamed,
      c.counts_.crashes);
  EXPECT_EQ(0, c.counts_.lost);
  EXPECT_EQ(0, printedTwice);
  EXPECT_EQ(0, heldBack);
  EXPECT_EQ(0, loopPrints);
  EXPECT_EQ(0, keptUnnamed);
  EXPECT_EQ(0, c.counts_.crashes);
}
