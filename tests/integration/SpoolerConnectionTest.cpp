// The spooler keeps its connections to cupsd between calls, and a job may share one printer list
// among its lookups: a daemon that stops, restarts or loses a queue in between must be seen as a
// fresh question would see it, and a shared list never outlives its job nor lets a document reach
// a missing printer.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "TestSpooler.h"
#include "platform/Spooler.h"

namespace fs = std::filesystem;
using platform::DocumentFormat;
using platform::PrinterAccess;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

// A private cupsd of the test's own (the shared one serves tests running in parallel), which the
// test stops and starts again on the same port with the same queues.
class OwnDaemon {
 public:
  OwnDaemon() : dir_("/tmp/spoolwatch-own-cupsd-" + std::to_string(getpid())) {}
  ~OwnDaemon() {
    std::system(
        ("bash " + Script("stop-cupsd.sh") + " " + dir_.string() + " >/dev/null 2>&1").c_str());
  }

  bool Start() {
    if (std::system(("bash " + Script("start-cupsd.sh") + " " + dir_.string() + " >/dev/null 2>&1")
                        .c_str()) != 0)
      return false;
    address_ = "localhost:" + ReadText(dir_ / "port");
    return true;
  }
  void Stop() {
    pid_t pid = std::atoi(ReadText(dir_ / "cupsd.pid").c_str());
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    // Stopped once gone or a zombie (nobody here reaps it).
    for (int i = 0; i < 200; ++i) {
      std::string state = ProcessState(pid);
      if (state.empty() || state == "Z") return;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    FAIL() << "cupsd did not stop";
  }
  // Starts the daemon again from its configuration: same port, same queues.
  bool Restart() {
    const std::string conf = dir_.string();
    std::string command = "setsid cupsd -f -c " + conf + "/cupsd.conf -s " + conf +
                          "/cups-files.conf </dev/null >>" + conf +
                          "/log/cupsd.out 2>&1 & echo $! > " + conf + "/cupsd.pid";
    if (std::system(command.c_str()) != 0) return false;
    for (int i = 0; i < 200; ++i) {
      std::string probe =
          "CUPS_SERVER=" + address_ + " lpstat -r 2>/dev/null | grep -q 'scheduler is running'";
      if (std::system(probe.c_str()) == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  const std::string& Address() const { return address_; }
  fs::path Captured(const std::string& queue, int jobId) const {
    return dir_ / "capture" / queue / (std::to_string(jobId) + ".data");
  }

 private:
  static std::string Script(const char* name) {
    return std::string(SPOOLWATCH_CUPSD_SCRIPTS) + "/" + name;
  }
  static std::string ProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return {};
    auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? std::string()
                                                                  : line.substr(close + 2, 1);
  }

  fs::path dir_;
  std::string address_;
};

bool WaitForFile(const fs::path& path) {
  for (int i = 0; i < 400; ++i) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

// Prints "payload" on an open printer; the job number, 0 on failure (with the reason in *why).
int PrintOne(platform::Printer& printer, std::string* why) {
  auto started = printer.StartDocument("Spoolwatch File", DocumentFormat::Raw);
  if (!started) {
    *why = started.error().text;
    return 0;
  }
  platform::Document& document = **started;
  platform::Result<void> sent = document.Write("payload", 7);
  if (sent) sent = document.End();
  if (!sent) {
    *why = sent.error().text;
    return 0;
  }
  return document.JobId();
}

TEST(SpoolerConnection, DaemonStoppedAndRestartedBetweenCallsIsSeenAsAFreshConnectionWould) {
  OwnDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  auto spooler = platform::MakeSystemSpooler(daemon.Address());
  std::string why;
  auto before = spooler->OpenPrinter("raw", PrinterAccess::Normal).value_or(nullptr);
  ASSERT_TRUE(before);
  int first = PrintOne(*before, &why);
  ASSERT_GT(first, 0) << why;
  EXPECT_TRUE(WaitForFile(daemon.Captured("raw", first)));

  // Down: unreachable, never "not found", for every kind of call.
  daemon.Stop();
  auto down = spooler->OpenPrinter("raw", PrinterAccess::Normal);
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().code, platform::ErrorCode::SpoolerUnreachable) << down.error().text;
  auto listDown = spooler->PrinterNames();
  ASSERT_FALSE(listDown);
  EXPECT_EQ(listDown.error().code, platform::ErrorCode::SpoolerUnreachable)
      << listDown.error().text;
  auto startDown = before->StartDocument("Spoolwatch File", DocumentFormat::Raw);
  ASSERT_FALSE(startDown);
  EXPECT_EQ(startDown.error().code, platform::ErrorCode::SpoolerUnreachable)
      << startDown.error().text;

  // Up again: the same spooler and even the printer opened before work as if nothing happened.
  ASSERT_TRUE(daemon.Restart());
  auto after = spooler->OpenPrinter("RAW", PrinterAccess::Normal).value_or(nullptr);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Name(), "raw");
  auto names = spooler->PrinterNames();
  ASSERT_TRUE(names);
  EXPECT_NE(std::find(names->begin(), names->end(), "raw"), names->end());
  int second = PrintOne(*before, &why);
  ASSERT_GT(second, 0) << why;
  EXPECT_TRUE(WaitForFile(daemon.Captured("raw", second)));

  // Restarted while the connection sat idle in the middle of a run of calls.
  daemon.Stop();
  ASSERT_TRUE(daemon.Restart());
  int third = PrintOne(*after, &why);
  ASSERT_GT(third, 0) << why;
  EXPECT_TRUE(WaitForFile(daemon.Captured("raw", third)));
  std::ifstream data(daemon.Captured("raw", third), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(data)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "payload");
}

TEST(SpoolerConnection, QueueDeletedAndRecreatedUnderTheSameNameIsReportedThenFoundAgain) {
  ASSERT_TRUE(testspooler::Ready());
  auto spooler = platform::MakeSystemSpooler();
  testspooler::ScopedQueue queue(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(queue.Created());
  const std::string name = queue.Name();
  std::string why;
  auto printer = spooler->OpenPrinter(name, PrinterAccess::Normal).value_or(nullptr);
  ASSERT_TRUE(printer);
  ASSERT_GT(PrintOne(*printer, &why), 0) << why;

  queue.Remove();
  auto missing = spooler->OpenPrinter(name, PrinterAccess::Normal);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, platform::ErrorCode::PrinterNotFound) << missing.error().text;
  auto names = spooler->PrinterNames();
  ASSERT_TRUE(names);
  EXPECT_EQ(std::find(names->begin(), names->end(), name), names->end());
  auto gone = printer->StartDocument("Spoolwatch File", DocumentFormat::Raw);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code, platform::ErrorCode::PrinterNotFound) << gone.error().text;

  ASSERT_TRUE(testspooler::RunTool(
      "lpadmin -p " + name + " -E -v 'capture:" + testspooler::CaptureFolder(name).string() + "'"));
  auto again = spooler->OpenPrinter(name, PrinterAccess::Normal).value_or(nullptr);
  ASSERT_TRUE(again);
  names = spooler->PrinterNames();
  ASSERT_TRUE(names);
  EXPECT_NE(std::find(names->begin(), names->end(), name), names->end());
  int id = PrintOne(*printer, &why);
  EXPECT_GT(id, 0) << why;
  auto job = testspooler::WaitForJob(name, id);
  testspooler::RunTool("lpadmin -x " + name);
  ASSERT_TRUE(job);
  EXPECT_EQ(job->data, "payload");
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool Lists(platform::Spooler& spooler, const std::string& name) {
  auto names = spooler.PrinterNames();
  return names && std::find(names->begin(), names->end(), name) != names->end();
}

TEST(SpoolerLookupSharing, OneListServesAJobButNeverHidesAMissingPrinterOrOutlivesTheJob) {
  ASSERT_TRUE(testspooler::Ready());
  auto spooler = platform::MakeSystemSpooler();
  testspooler::ScopedQueue queue(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(queue.Created());
  const std::string name = queue.Name();
  {
    auto sharing = spooler->ShareLookups();
    ASSERT_TRUE(sharing);
    auto printer = spooler->OpenPrinter(Upper(name), PrinterAccess::Normal).value_or(nullptr);
    ASSERT_TRUE(printer);
    EXPECT_EQ(printer->Name(), name);
    // The job's list still names a queue removed since ...
    queue.Remove();
    EXPECT_TRUE(Lists(*spooler, name));
    EXPECT_TRUE(spooler->OpenPrinter(name, PrinterAccess::Normal));
    // ... but no document reaches it, and from then on the list answers no more.
    auto gone = printer->StartDocument("Spoolwatch File", DocumentFormat::Raw);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, platform::ErrorCode::PrinterNotFound) << gone.error().text;
    auto missing = spooler->OpenPrinter(name, PrinterAccess::Normal);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, platform::ErrorCode::PrinterNotFound) << missing.error().text;
    EXPECT_FALSE(Lists(*spooler, name));

    // A queue the list does not hold is asked for, and makes the list be asked for again.
    testspooler::ScopedQueue added(testspooler::ScopedQueue::Kind::Raw);
    ASSERT_TRUE(added.Created());
    EXPECT_TRUE(spooler->OpenPrinter(added.Name(), PrinterAccess::Normal));
    EXPECT_TRUE(Lists(*spooler, added.Name()));

    // The list serves a long job no longer than its age limit.
    added.Remove();
    EXPECT_TRUE(Lists(*spooler, added.Name()));
    std::this_thread::sleep_for(std::chrono::milliseconds(platform::kSharedLookupMaxAgeMs + 100));
    EXPECT_FALSE(Lists(*spooler, added.Name()));
  }

  // The next job asks afresh.
  testspooler::ScopedQueue next(testspooler::ScopedQueue::Kind::Raw);
  ASSERT_TRUE(next.Created());
  {
    auto sharing = spooler->ShareLookups();
    EXPECT_TRUE(Lists(*spooler, next.Name()));
    next.Remove();
  }
  {
    auto sharing = spooler->ShareLookups();
    auto missing = spooler->OpenPrinter(next.Name(), PrinterAccess::Normal);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, platform::ErrorCode::PrinterNotFound) << missing.error().text;
  }
  EXPECT_FALSE(Lists(*spooler, next.Name()));

  // A spooler that is down is reported as such while lookups are shared.
  auto dead = platform::MakeSystemSpooler(testspooler::DeadAddress());
  auto sharing = dead->ShareLookups();
  auto down = dead->OpenPrinter("raw", PrinterAccess::Normal);
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().code, platform::ErrorCode::SpoolerUnreachable) << down.error().text;
}

}  // namespace
