// The installed program without a display, against the private CUPS daemon: started before it has
// any channel, given one through its shell interface, printing a file dropped into that channel's
// folder, ended by SIGTERM.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "ChildProgram.h"
#include "Fixtures.h"
#include "ScanningLoopFixture.h"
#include "TempDir.h"
#include "TestSpooler.h"

namespace fs = std::filesystem;

namespace {

const char kStarted[] = "Print channel scanning started, waiting for new print files now ...";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

TEST(ForegroundProgram, ScansWithoutADisplayAndTakesAChannelAddedWhileItRuns) {
  ASSERT_TRUE(testspooler::Ready());
  testspooler::ScopedQueue queue(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(queue.Created());
  TempDir app;
  TempDir output;
  const std::string install = std::string("'") + CMAKE_COMMAND + "' --install '" +
                              SPOOLWATCH_BUILD_DIR + "' --prefix '" + app.Path().string() +
                              "' --component appdir >/dev/null";
  ASSERT_EQ(0, std::system(install.c_str()));
  const std::string exe = (app / "spoolwatcher").string();
  ASSERT_TRUE(fs::exists(exe));
  // No pass is skipped for the load of other tests running beside this one.
  WriteFileBytes(app / "Spoolwatcher.ini", "[System]\r\nMaxCPUload=101\r\n");

  auto environment = WithoutDisplay();
  environment["SPOOLWATCH_DESKTOP_LOCK"] =
      "Spoolwatcher.TEST.foreground." + std::to_string(getpid());
  ChildProgram program({{exe}, app.Path(), environment}, output.Path(), "program");
  ASSERT_TRUE(WaitUntil([&] { return Contains(program.Out(), kStarted); }))
      << program.Out() << program.Err();

  // The first channel, through the shell interface in the application directory.
  ChildProgram add({{exe, "channel", "add", "--folder", (app / "in").string(), "--printer",
                     queue.Name(), "--interval", "1"},
                    app.Path(),
                    environment},
                   output.Path(), "add");
  ASSERT_EQ(0, add.Wait()) << add.Err();
  EXPECT_EQ(
      "Print channel 1 added: 1  active    " + (app / "in").string() + " -> " + queue.Name() + "\n",
      add.Out());

  const std::string bytes = std::string("\x1b%-12345X@PJL\r\nforeground \x00\xff", 25) + "end";
  WriteFileBytes(output / "job.prn", bytes);
  fs::rename(output / "job.prn", app / "in" / "job.prn");
  const auto jobs = testspooler::WaitForJobs(queue.Name(), 1);
  ASSERT_EQ(1u, jobs.size()) << program.Out();
  EXPECT_EQ(bytes, jobs[0].data);
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(app / "in" / "job.prn"); }));
  EXPECT_TRUE(WaitUntil([&] {
    return Contains(program.Out(), "   File was successfully sent to printer ");
  })) << program.Out();
  const std::string out = program.Out();
  EXPECT_LT(out.find(kStarted), out.find("   Read updated apc-file data"));
  EXPECT_LT(out.find("   Read updated apc-file data"),
            out.find("   1 Print channel settings imported"));

  // The same user with the same lock is refused while it runs.
  ChildProgram second({{exe}, app.Path(), environment}, output.Path(), "second");
  EXPECT_EQ(1, second.Wait());
  EXPECT_TRUE(Contains(second.Err(), "Spoolwatch already runs for this user"));

  program.Signal(SIGTERM);
  EXPECT_EQ(0, program.Wait());
  const std::string end = program.Out();
  EXPECT_TRUE(
      Contains(end.substr(end.rfind('\n', end.size() - 2)), "   Print channel scanning stopped\n"))
      << end;
}
