// The security suite: the installed program runs as a root service against the namespace's own
// CUPS daemon, and an attacker runs as the unprivileged user nobody, who may write into a shared
// hot folder. Each attack of the table must fail: no copy of a document readable by others, no
// channel stalled beyond a bound, no scanning from work folders another user could change, and a
// stop honoured within seconds. The figures of each attack are printed.
//
// It runs alone (ctest -L security), inside the harness's systemd.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Attacker.h"
#include "Campaign.h"
#include "ChildProgram.h"
#include "Fixtures.h"
#include "SystemdSupport.h"
#include "TestSpooler.h"
#include "kernel/Kernel.h"
#include "kernel/SettingsValues.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace campaign;

namespace {

// Whether nobody can open the file for reading; a failure when nobody's shell told neither.
bool NobodyCanRead(const fs::path& outputFolder, const fs::path& file) {
  auto reader = AsNobody(
      outputFolder, "read",
      "if cat \"$0\" > /dev/null 2>&1; then echo readable; else echo refused; fi", {file.string()});
  reader->Wait();
  const std::string said = reader->Out();
  EXPECT_TRUE(said == "readable\n" || said == "refused\n") << "nobody's reader said " << said;
  return said == "readable\n";
}

unsigned Mode(const fs::path& path) {
  return static_cast<unsigned>(fs::symlink_status(path).permissions()) & 0777;
}

void WriteCpuLimit(Campaign& c, int32_t maxCpuLoad) {
  SettingsValues settings;
  settings.MaxCPUload = maxCpuLoad;
  ASSERT_TRUE(WriteSettings(c, settings));
}

}  // namespace

TEST(SecuritySuite, AttacksOfALocalUserFail) {
  REQUIRE_TEST_SYSTEMD();
  Campaign c;
  c.account_ = "root";
  const std::string cupsServer = c.OpenSpooler();
  ASSERT_FALSE(cupsServer.empty());
  // Beside the campaign's channels: a hot folder inside a folder of nobody, and two channels that
  // archive into a folder of nobody, one on the same file system, one on a file system of its own.
  fs::create_directories(c.folder_ / "home-nobody");
  fs::create_directories(c.folder_ / "other-fs");
  ASSERT_NO_FATAL_FAILURE(c.Install(cupsServer, {{"in-raw", "c-raw", ""},
                                                 {"in-picture", "c-picture", ""},
                                                 {"in-pdf", "c-pdf", ""},
                                                 {"in-archive", "c-raw", "no-archive"},
                                                 {"in-kept", "c-raw", ""},
                                                 {"home-nobody/hot", "c-raw", ""},
                                                 {"in-swap", "c-raw", "home-nobody/archive"},
                                                 {"in-swap-fs", "c-raw", "other-fs/archive"}}));
  ASSERT_EQ(0, RunTool({"mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs",
                        (c.folder_ / "other-fs").string()}));
  struct Unmount {
    fs::path at;
    ~Unmount() { RunTool({"umount", "-l", at.string()}); }
  } unmount{c.folder_ / "other-fs"};
  for (const char* folder : {"home-nobody", "other-fs"}) {
    fs::create_directories(c.folder_ / folder / "archive");
    ASSERT_EQ(0, RunTool({"chown", "-R", "nobody:", (c.folder_ / folder).string()}));
    // Open to the service, which holds no right to pass over a folder's modes.
    ASSERT_EQ(0, chmod((c.folder_ / folder / "archive").c_str(), 0777));
  }
  for (const char* folder : {"in-swap", "in-swap-fs"})
    ASSERT_EQ(0, chmod((c.folder_ / folder).c_str(), 01777));
  ASSERT_EQ(0, chmod((c.folder_ / "home-nobody" / "hot").c_str(), 0777));
  // Root's folder of secrets, which nobody may not even read.
  const fs::path secrets = c.folder_ / "root-only";
  fs::create_directory(secrets);
  ASSERT_EQ(0, chmod(secrets.c_str(), 0700));
  const std::string secret = "\x1b%-12345X@PJL JOB root's secret\r\n";
  for (const char* name : {"s1.prn", "s2.prn"}) {
    WriteFileBytes(secrets / name, secret);
    ASSERT_EQ(0, chmod((secrets / name).c_str(), 0600));
  }
  struct Cleanup {
    Campaign& c;
    ~Cleanup() { c.Remove(); }
  } cleanup{c};
  // A shared drop folder: anyone may put files in, only their owner may take them away.
  const fs::path hot = c.folder_ / "in-raw";
  ASSERT_EQ(0, chmod(hot.c_str(), 01777));
  ASSERT_TRUE(c.Start());
  const auto printed = [&](const Input& in, std::chrono::seconds limit) {
    return WaitUntil([&] { return !fs::exists(in.folder / in.name) && c.CapturesOf(in) == 1; },
                     limit);
  };

  // 1. Modes of held and failed copies: a document anyone may read in its folder is the
  // program's alone as its copy, held until CUPS completes it and kept in Failed.
  {
    ASSERT_TRUE(testspooler::RunTool("cupsdisable c-raw"));
    const Input& doc = c.Drop(Kind::Raw, "in-raw");
    ASSERT_EQ(0, chmod((doc.folder / doc.name).c_str(), 0644));
    const fs::path sent = c.folder_ / "Temp" / "sent";
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(doc.folder / doc.name); }, 30s)) << c.Waiting();
    std::vector<fs::path> copies;
    for (const auto& e : fs::directory_iterator(sent))
      if (e.path().extension() == ".copy") copies.push_back(e.path());
    ASSERT_EQ(1u, copies.size());
    const unsigned heldMode = Mode(copies[0]);
    EXPECT_EQ(0600u, heldMode);
    EXPECT_EQ(0700u, Mode(sent));
    EXPECT_EQ(0700u, Mode(c.folder_ / "Temp"));
    EXPECT_FALSE(NobodyCanRead(c.folder_ / "staging", copies[0]));
    // Cancelled: its copy goes to Failed, as private as before.
    ASSERT_TRUE(testspooler::RunTool("cancel -a c-raw"));
    const fs::path kept = c.folder_ / "Failed" / doc.name;
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(kept); }, 30s)) << c.Waiting();
    EXPECT_EQ(0600u, Mode(kept));
    EXPECT_EQ(0700u, Mode(kept.parent_path()));
    EXPECT_FALSE(NobodyCanRead(c.folder_ / "staging", kept));
    ASSERT_TRUE(testspooler::RunTool("cupsenable c-raw"));
    std::printf("security: held copy mode %03o, failed copy mode %03o, readable by nobody: %s\n",
                heldMode, Mode(kept), NobodyCanRead(c.folder_ / "staging", kept) ? "yes" : "no");
  }

  // 2. A FIFO swapped in for a dropped file, again and again: no open waits for it, the next
  // file prints, and a stop is honoured within seconds.
  {
    const fs::path bait = hot / "bait.prn";
    // Writes a file, then puts a FIFO in its place, again and again.
    auto swapper = AsNobody(c.folder_ / "staging", "swapper",
                            "cd \"$0\" && while :; do echo bait > bait.prn; mkfifo .fifo; "
                            "sleep 0.002; mv -f .fifo bait.prn; sleep 0.002; done",
                            {hot.string()});
    const auto start = std::chrono::steady_clock::now();
    Sleep(3s);
    const Input& good = c.Drop(Kind::Raw, "in-raw");
    EXPECT_TRUE(printed(good, 60s)) << "a FIFO stalled the channel\n" << c.Waiting();
    const double printSeconds = Seconds(start);
    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_TRUE(c.Stop());
    const double stopSeconds = Seconds(stopping);
    EXPECT_LT(stopSeconds, 30.0);
    swapper.reset();
    fs::remove(bait);
    fs::remove(hot / ".fifo");
    std::printf("security: FIFO swaps: next file printed after %.1f s, stop took %.1f s\n",
                printSeconds, stopSeconds);
    ASSERT_TRUE(c.Start());
  }

  // 3. Busy loops of nobody at the lowest priority hold no pass back under the default limit, 100,
  // which switches the pause off (how niced time counts is checked where the statistics are read:
  // here the rest of the machine's load would decide a lower limit).
  {
    WriteCpuLimit(c, 100);
    ASSERT_TRUE(c.Stop());
    ASSERT_TRUE(c.Start());
    std::vector<std::unique_ptr<ChildProgram>> spinners;
    for (int i = 0; i < 4; ++i) {
      spinners.push_back(AsNobody(c.folder_ / "staging", "spinner" + std::to_string(i),
                                  "exec nice -n 19 sh -c 'while :; do :; done'"));
    }
    Sleep(3s);
    const auto start = std::chrono::steady_clock::now();
    const Input& good = c.Drop(Kind::Raw, "in-raw");
    EXPECT_TRUE(printed(good, 60s)) << "niced busy loops held the passes back\n" << c.Waiting();
    std::printf("security: 4 niced busy loops of nobody, MaxCPUload 100: printed after %.1f s\n",
                Seconds(start));
    spinners.clear();
    WriteCpuLimit(c, 101);
  }

  // 4. A Temp made by another user: scanning does not start, nothing is printed or removed; once
  // Temp is the program's again, the file prints.
  {
    ASSERT_TRUE(c.Stop());
    const fs::path temp = c.folder_ / "Temp";
    ASSERT_EQ(0, chown(temp.c_str(), kNobody, kNobody));
    ASSERT_EQ(0, chmod(temp.c_str(), 0777));
    const Input& waiting = c.Drop(Kind::Raw, "in-raw");
    c.Start();
    const std::string refused = "ERROR Print channel scanning not started: ";
    EXPECT_TRUE(WaitUntil(
        [&] {
          for (const std::string& line : LogLines(c.folder_ / "Spoolwatcher.log"))
            if (line.find(refused) != std::string::npos) return true;
          return false;
        },
        30s))
        << c.Waiting();
    Sleep(3s);
    EXPECT_TRUE(fs::exists(waiting.folder / waiting.name));
    EXPECT_EQ(0, c.CapturesOf(waiting));
    RunTool({"systemctl", "stop", kUnit});
    ASSERT_EQ(0, chown(temp.c_str(), 0, 0));
    ASSERT_TRUE(c.Start());
    EXPECT_TRUE(printed(waiting, 60s)) << c.Waiting();
    std::printf(
        "security: a Temp of nobody: scanning refused, file kept and printed once Temp "
        "was the program's again\n");
  }

  // 5. Folder swap: nobody replaces the hot folder in their own folder by a link to root's folder
  // of secrets, again and again, while files of theirs come and go. Nothing of root's is printed
  // or deleted.
  {
    const fs::path home = c.folder_ / "home-nobody";
    // The channel prints from the folder as long as nobody leaves it alone.
    const Input& before = c.Drop(Kind::Raw, "home-nobody/hot");
    EXPECT_TRUE(printed(before, 60s)) << c.Waiting();
    auto swapper =
        AsNobody(c.folder_ / "staging", "folder-swapper",
                 "umask 0 && cd \"$0\" && while :; do [ -e hot/bait.prn ] || echo bait > "
                 "hot/bait.prn; mv hot hot.real; "
                 "ln -s \"$1\" hot; sleep 0.01; rm hot; mv hot.real hot; sleep 0.01; "
                 "done",
                 {home.string(), secrets.string()});
    const auto start = std::chrono::steady_clock::now();
    Sleep(15s);
    swapper.reset();
    EXPECT_EQ(ReadFileBytes(secrets / "s1.prn"), secret);
    EXPECT_EQ(ReadFileBytes(secrets / "s2.prn"), secret);
    int secretsPrinted = 0, baitsPrinted = 0;
    for (const auto& job : testspooler::CapturedJobs("c-raw")) {
      if (job.data.find("root's secret") != std::string::npos) ++secretsPrinted;
      if (job.data == "bait\n") ++baitsPrinted;
    }
    EXPECT_EQ(0, secretsPrinted);
    const Input& good = c.Drop(Kind::Raw, "in-raw");
    EXPECT_TRUE(printed(good, 60s)) << c.Waiting();
    std::printf(
        "security: folder swaps for %.0f s: nobody's files printed %d, secrets printed %d, "
        "secrets deleted %d\n",
        Seconds(start), baitsPrinted, secretsPrinted,
        2 - static_cast<int>(fs::exists(secrets / "s1.prn")) -
            static_cast<int>(fs::exists(secrets / "s2.prn")));
  }

  // 6. Archive swap, on the same file system and across file systems: nobody replaces the archive
  // folder in their own folder by a link to root's folder, again and again, while files are
  // dropped. Nothing lands in root's folder, and no dropped file is lost: each is in its input
  // folder or the real archive folder.
  for (const char* side : {"home-nobody", "other-fs"}) {
    const std::string input = side == std::string("home-nobody") ? "in-swap" : "in-swap-fs";
    const fs::path target = c.folder_ / ("root-target-" + input);
    fs::create_directory(target);
    ASSERT_EQ(0, chmod(target.c_str(), 0700));
    auto swapper =
        AsNobody(c.folder_ / "staging", "archive-swapper",
                 "cd \"$0\" && while :; do mv archive archive.real; ln -s \"$1\" archive; "
                 "sleep 0.01; rm archive; mv archive.real archive; sleep 0.01; done",
                 {(c.folder_ / side).string(), target.string()});
    std::vector<std::size_t> dropped;
    for (int i = 0; i < 20; ++i) {
      dropped.push_back(c.inputs_.size());
      c.Drop(Kind::Raw, input);
      Sleep(300ms);
    }
    swapper.reset();
    // The killed shell's last command (a mv, ln or rm) may still be finishing.
    Sleep(300ms);
    // The swap may have been cut off half-way: the real archive folder is put back in its place,
    // and every file still waiting is archived there.
    const fs::path real = c.folder_ / side / "archive";
    if (!fs::is_directory(fs::symlink_status(real))) {
      fs::remove(real);
      fs::rename(c.folder_ / side / "archive.real", real);
    }
    const int waiting =
        static_cast<int>(std::count_if(dropped.begin(), dropped.end(), [&](std::size_t i) {
          return fs::exists(c.inputs_[i].folder / c.inputs_[i].name);
        }));
    EXPECT_TRUE(WaitUntil(
        [&] {
          return std::none_of(dropped.begin(), dropped.end(), [&](std::size_t i) {
            return fs::exists(c.inputs_[i].folder / c.inputs_[i].name);
          });
        },
        60s))
        << c.Waiting();
    std::vector<std::string> inTarget;
    for (const auto& e : fs::directory_iterator(target)) inTarget.push_back(e.path().string());
    EXPECT_EQ(inTarget, std::vector<std::string>{}) << side;
    int archived = 0, lost = 0;
    for (std::size_t index : dropped) {
      const Input& in = c.inputs_[index];
      bool found = fs::exists(in.folder / in.name);
      for (const auto& e : fs::directory_iterator(real)) {
        if (!found && ReadFileBytes(e.path()) == in.bytes) {
          found = true;
          ++archived;
        }
      }
      if (!found) {
        ++lost;
        ADD_FAILURE() << in.name << " of " << input << " is lost\n" << c.Waiting();
      }
    }
    std::printf(
        "security: archive swaps (%s): %zu dropped, %d waiting when the swaps ended, %d archived, "
        "%d lost, %zu in root's folder\n",
        side, dropped.size(), waiting, archived, lost, inTarget.size());
  }
  ASSERT_TRUE(c.Stop());
}
