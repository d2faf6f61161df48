// `spoolwatcher log -f` as an administrator runs it beside a running instance: every new line once,
// in order, also across the log's cut of its oldest third.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "ChildProgram.h"
#include "TempDir.h"
#include "kernel/Log.h"

namespace {

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace

TEST(LogFollow, PrintsEveryNewLineOnceAcrossTheCut) {
  TempDir app;
  TempDir output;
  C_KLog log(app.AppDirectory() + "Spoolwatcher.log");
  log.MaxLines = 100;
  for (int i = 0; i < 50; ++i) log.WriteLine(u"old " + std::u16string(1, u'a' + i % 26));
  log.WriteLine(u"last old line");
  ChildProgram follow(
      {{SPOOLWATCHER_EXE, "--app-dir", app.Path().string(), "log", "-n", "1", "-f"}, {}, {}},
      output.Path(), "follow");
  ASSERT_TRUE(WaitFor([&] { return follow.Out().find("last old line") != std::string::npos; }))
      << follow.Err();
  EXPECT_EQ(1, Occurrences(follow.Out(), "\n"));  // only the last line of what was there

  // Enough lines to make the log cut its oldest third and rewrite itself, in several steps.
  for (int i = 0; i < 80; ++i) {
    log.WriteLine(u"new line " + std::u16string(1, u'0' + i / 10) +
                  std::u16string(1, u'0' + i % 10));
    if (i % 20 == 19) std::this_thread::sleep_for(std::chrono::milliseconds(700));
  }
  ASSERT_TRUE(WaitFor([&] { return follow.Out().find("new line 79") != std::string::npos; }))
      << follow.Out();
  const std::string out = follow.Out();
  for (int i = 0; i < 80; ++i) {
    const std::string line =
        "new line " + std::string(1, '0' + i / 10) + std::string(1, '0' + i % 10);
    EXPECT_EQ(1, Occurrences(out, line + "\n")) << line << "\n" << out;
    if (i > 0) {
      const std::string before =
          "new line " + std::string(1, '0' + (i - 1) / 10) + std::string(1, '0' + (i - 1) % 10);
      EXPECT_LT(out.find(before + "\n"), out.find(line + "\n"));
    }
  }
  follow.Signal(SIGTERM);
  follow.Wait();
}
