#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "ChildProgram.h"
#include "Fixtures.h"
#include "TempDir.h"
#include "app/Entry.h"
#include "app/ServiceWiring.h"
#include "kernel/Log.h"
#include "kernel/LogSink.h"
#include "kernel/ScanningLines.h"
#include "kernel/WindowLink.h"
#include "platform/Lock.h"
#include "platform/Text.h"

namespace {

struct RecordingWindow : WindowLink {
  std::vector<std::pair<std::u16string, bool>> view;
  std::vector<std::u16string> status;
  void PumpMessages() override {}
  void AppendLogView(const std::u16string& line, bool replaceLast) override {
    view.emplace_back(line, replaceLast);
  }
  void ShowStatus(const std::u16string& text) override { status.push_back(text); }
  void SetCpuGaugeGrey() override {}
};

}  // namespace

TEST(Kernel, EmptyDirectoryTakesTheCurrentDirectoryWithASeparator) {
  TempDir dir;
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  C_Kernel kernel("");
  std::filesystem::current_path(previous);
  EXPECT_EQ(dir.AppDirectory(), kernel.AppDirectory());

  C_Kernel given("/srv/spool/");
  EXPECT_EQ("/srv/spool/", given.AppDirectory());
  EXPECT_EQ(100, given.MaxCPUload());
  EXPECT_TRUE(given.LogDate());
  EXPECT_FALSE(given.DebugMode() || given.UseHQengine() || given.StartUpCheck() ||
               given.ScanningActive());
  EXPECT_EQ(0, given.ChannelCount());
  EXPECT_EQ(1u, given.ChannelTable().Capacity());
}

TEST(LogCallback, RoutesByWindowAndServiceContext) {
  TempDir dir;
  C_Kernel kernel(dir.AppDirectory());
  C_KLog log(kernel.AppDirectory() + "Spoolwatcher.log");
  C_KNTService service("Spoolwatcher", nullptr, nullptr, true);
  kernel.AttachLog(&log);
  ServiceForKernel serviceForKernel(service);
  kernel.AttachService(&serviceForKernel);
  kernel.SetLogCallback(MakeLogCallback(kernel));

  // Headless desktop: dropped.
  kernel.Report(u"dropped");
  EXPECT_EQ(2u, log.Lines.size());

  // Headless service: to the log only, stamped by the log.
  service.DispatcherStarted = true;
  kernel.Report(u"service line");
  ASSERT_EQ(3u, log.Lines.size());
  EXPECT_NE(std::u16string::npos, log.Lines[2].find(u"   service line"));
  kernel.Report(u"");  // empty: ignored
  EXPECT_EQ(3u, log.Lines.size());

  // Window in service context (a desktop instance beside a running service): status bar only.
  RecordingWindow window;
  kernel.AttachWindow(&window);
  kernel.Report(u"beside service");
  EXPECT_EQ(3u, log.Lines.size());
  EXPECT_TRUE(window.view.empty());
  ASSERT_EQ(1u, window.status.size());

  // Window, desktop: log, view with its own stamp, status bar.
  service.DispatcherStarted = false;
  kernel.Report(u"Print channel scanning stopped", 1);
  kernel.Report(u"x");
  ASSERT_EQ(2u, window.view.size());
  EXPECT_TRUE(window.view[0].second);
  EXPECT_EQ(u"Print channel scanning stopped",
            window.view[0].first.substr(window.view[0].first.size() - 30));
  EXPECT_EQ(14u + 30u, window.view[0].first.size());  // "mm.dd. hh:nn  " and the text
  EXPECT_EQ(u"x", window.view[1].first);              // one character: no stamp
  EXPECT_EQ(u"x", window.status.back());
  EXPECT_EQ(5u, log.Lines.size());
}

TEST(Entry, RoleTableAndLastStartupLine) {
  struct Row {
    bool installed, running;
    Role role;
    const char* lastLine;
    bool setupMode;
  };
  // An installed service that the service manager did not start: the dispatcher fails at once.
  const Row rows[] = {
      {false, false, Role::Desktop, "Spoolwatch startet as desktop application", false},
      {true, false, Role::DesktopServiceSetup,
       "Spoolwatch started as desktop application for service setup", true},
      {true, true, Role::DesktopServiceSetup,
       "Spoolwatch started as desktop application for service setup", true},
  };
  for (const Row& row : rows) {
    TempDir dir;
    C_Kernel kernel(dir.AppDirectory());
    C_KNTService service("Spoolwatcher", nullptr, nullptr, true);
    service.ServiceInstalled = row.installed;
    service.ServiceRunning = row.running;
    MessageRecorder messages;
    messages.Attach(kernel);
    EXPECT_EQ(row.role, DecideRole(kernel, service));
    EXPECT_EQ(row.setupMode, kernel.ServiceSetupMode());
    ASSERT_FALSE(messages.entries.empty());
    EXPECT_EQ(row.lastLine, messages.Texts().back());
    bool loading = messages.Texts().front() == "Loading program ....";
    EXPECT_EQ(row.installed && !row.running, loading);
  }
}

TEST(Entry, StartupLinesEndWithErrorTextOrAppDirectory) {
  TempDir dir;
  C_Kernel kernel(dir.AppDirectory());
  C_KNTService service("Spoolwatcher", nullptr, nullptr, true);
  MessageRecorder messages;
  messages.Attach(kernel);
  SendStartupLines(kernel, service);
  std::string rule(70, '=');
  std::vector<std::string> expected = {" ", rule, "Spoolwatch", rule, " ", dir.AppDirectory()};
  EXPECT_EQ(expected, messages.Texts());
  service.LastErrorText = "ERROR Could not open SCManager!";
  SendStartupLines(kernel, service);
  EXPECT_EQ("ERROR Could not open SCManager!", messages.Texts().back());
}

// Beside a running service the start-up lines reach the log before the settings are read: the
// log must already have its configured limit, or each start cuts a longer log.
TEST(Entry, StartupLinesCutTheLogOnlyAtItsConfiguredLimit) {
  struct Row {
    const char* ini;  // nothing: no settings file
    int lines;        // lines of the log before the start
    std::size_t after;
  };
  const Row rows[] = {
      {"[Operation]\r\nMaxLogSize=2000\r\n", 1500, 1507},  // 6 start-up lines and the role's
      {"[Operation]\r\nMaxLogSize=50\r\n", 150, 91},       // limit 100: two cuts by 33
      {nullptr, 1200, 874},                                // the default 1000: one cut by 333
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.lines);
    TempDir dir;
    if (row.ini) WriteFileBytes(dir / "Spoolwatcher.ini", row.ini);
    std::string bytes =
        std::string("\xFF\xFE", 2) + Utf16Le(C_KLog::kHeader) + Utf16Le(u"\r\n \r\n");
    for (int i = 3; i <= row.lines; ++i) bytes += Utf16Le(u"01.02. 03:04   older line\r\n");
    WriteFileBytes(dir / "Spoolwatcher.log", bytes);

    C_Kernel kernel(dir.AppDirectory());
    C_KNTService service("Spoolwatcher", nullptr, nullptr, true);
    service.ServiceInstalled = true;
    service.ServiceRunning = true;
    ServiceForKernel serviceForKernel(service);
    kernel.AttachService(&serviceForKernel);
    std::unique_ptr<C_KLog> log = OpenProgramLog(kernel);
    EXPECT_EQ(log.get(), kernel.Log());
    kernel.SetLogCallback(MakeLogCallback(kernel));
    SendStartupLines(kernel, service);
    DecideRole(kernel, service);
    EXPECT_EQ(row.after, log->Lines.size());
    kernel.SetLogCallback(nullptr);
    kernel.AttachLog(nullptr);
    kernel.AttachService(nullptr);
  }
}

TEST(Entry, SecondDesktopInstanceEndsWithoutRunningItsWindow) {
  const std::string name = "Spoolwatcher.TEST." + std::to_string(getpid());
  auto first = platform::Lock::Named(name);
  ASSERT_TRUE(first && *first);
  bool ran = false;
  const auto run = [&](platform::Lock&) { ran = true; };
  EXPECT_FALSE(DesktopMain(name, run).value());
  EXPECT_FALSE(ran);
  first->reset();
  EXPECT_TRUE(DesktopMain(name, run).value());
  EXPECT_TRUE(ran);
}

// A second start knocks at the running instance's lock, once per start; a knock left before the
// lock was taken, or with no holder at all, is none for the holder.
TEST(Entry, SecondDesktopStartKnocksAtTheRunningInstance) {
  const std::string name = "Spoolwatcher.TEST.knock." + std::to_string(getpid());
  EXPECT_FALSE(platform::Lock::Knock(name)) << "no holder to knock at";
  auto first = platform::Lock::Named(name);
  ASSERT_TRUE(first && *first);
  EXPECT_FALSE((*first)->Knocked());
  for (int start = 0; start < 2; ++start) {
    EXPECT_FALSE(DesktopMain(name, [](platform::Lock&) {}).value());
    EXPECT_TRUE((*first)->Knocked()) << start;
    EXPECT_FALSE((*first)->Knocked()) << start;
  }
  // Knocked at and then let go: the next holder starts without a knock.
  ASSERT_TRUE(platform::Lock::Knock(name));
  first->reset();
  auto next = platform::Lock::Named(name);
  ASSERT_TRUE(next && *next);
  EXPECT_FALSE((*next)->Knocked());
}

namespace {

// Lines of a text, without their line ends.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The program without a display, in a folder, under a desktop lock name of the test's own.
ChildProgram::Setup ProgramIn(const std::filesystem::path& dir, const std::string& lockName) {
  ChildProgram::Setup setup{{SPOOLWATCHER_EXE}, dir, WithoutDisplay()};
  setup.environment["SPOOLWATCH_DESKTOP_LOCK"] = lockName;
  return setup;
}

bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

const char kStarted[] = "Print channel scanning started, waiting for new print files now ...";

}  // namespace

// Without a display the desktop role scans in the foreground: log lines on standard output as
// they go into the log, one instance per user and lock name, SIGTERM and SIGINT end it in order.
TEST(Entry, ProgramCreatesItsLogAndASecondInstanceWritesNothing) {
  TempDir dir;
  TempDir output;
  // With a settings file the idle loop writes nothing more once it has started.
  WriteFileBytes(dir / "Spoolwatcher.ini", "[System]\r\nMaxCPUload=100\r\n");
  const std::string lock = "Spoolwatcher.TEST.entry." + std::to_string(getpid());
  ChildProgram first(ProgramIn(dir.Path(), lock), output.Path(), "first");
  ASSERT_TRUE(WaitFor([&] { return first.Out().find(kStarted) != std::string::npos; }))
      << first.Out() << first.Err();

  const std::string created = ReadFileBytes(dir / "Spoolwatcher.log");
  const std::string header =
      std::string("\xFF\xFE", 2) + Utf16Le(u"Spoolwatch Log-File - Do NOT edit!\r\n \r\n");
  EXPECT_EQ(header, created.substr(0, header.size()));
  // Standard output holds exactly the lines the log received, in order and stamped alike.
  std::string logged;
  for (const std::string& line : SplitLines(first.Out())) {
    logged += Utf16Le(platform::Utf8ToUtf16(line)) + Utf16Le(u"\r\n");
  }
  EXPECT_EQ(header + logged, created);
  const std::vector<std::string> lines = SplitLines(first.Out());
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ("Spoolwatch", lines[2].substr(15));
  const auto role = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("Spoolwatch startet as desktop application") != std::string::npos;
  });
  const auto check = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("System Check") != std::string::npos;
  });
  EXPECT_TRUE(role < check && check < lines.end() - 1);

  // A second start of the same user and lock name says so and ends; the log stays as it was.
  ChildProgram second(ProgramIn(dir.Path(), lock), output.Path(), "second");
  EXPECT_EQ(1, second.Wait());
  EXPECT_EQ(
      "Spoolwatch already runs for this user (a desktop instance holds its lock); this start "
      "ends.\n",
      second.Err());
  EXPECT_EQ("", second.Out());
  EXPECT_EQ(created, ReadFileBytes(dir / "Spoolwatcher.log"));

  // Another lock name is another instance: it runs, in a folder of its own, and SIGINT ends it.
  TempDir otherDir;
  ChildProgram other(ProgramIn(otherDir.Path(), lock + ".other"), output.Path(), "other");
  ASSERT_TRUE(WaitFor([&] { return other.Out().find(kStarted) != std::string::npos; }))
      << other.Out() << other.Err();
  other.Signal(SIGINT);
  EXPECT_EQ(0, other.Wait());

  first.Signal(SIGTERM);
  EXPECT_EQ(0, first.Wait());
  const std::vector<std::string> all = SplitLines(first.Out());
  ASSERT_FALSE(all.empty());
  EXPECT_NE(std::string::npos, all.back().find("   Print channel scanning stopped"));
  EXPECT_EQ("", first.Err());
}

// 0: this process took the lock (and a second try of its own finds it held); 1: another holder
// has it; 2: the lock cannot be had.
int LockState(const std::string& name) {
  auto lock = platform::Lock::Named(name);
  if (!lock) return 2;
  if (!*lock) return 1;
  auto again = platform::Lock::Named(name);
  return again && !*again ? 0 : 3;
}

// Runs `work` in a child as the user (group nogroup) and returns its result; 9 when the child
// could not become the user.
int AsUser(uid_t uid, const std::function<int()>& work) {
  pid_t pid = fork();
  if (pid == 0) {
    if (uid != geteuid() && (setgid(65534) != 0 || setuid(uid) != 0)) _exit(9);
    _exit(work());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The desktop lock is per user: another user takes a lock of the same name, the same user cannot.
TEST(Entry, DesktopLockIsPerUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  const std::string name = "Spoolwatcher.TEST.peruser." + std::to_string(getpid());
  auto held = platform::Lock::Named(name);
  ASSERT_TRUE(held && *held);
  TempDir runtime;
  ASSERT_EQ(0, chown(runtime.Path().c_str(), 65534, 65534));
  ASSERT_EQ(0, chmod(runtime.Path().c_str(), 0700));
  EXPECT_EQ(0, AsUser(65534, [&] {
              setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
              return LockState(name);
            }));
  EXPECT_EQ(1, AsUser(geteuid(), [&] { return LockState(name); }));
}

// A user without a private home keeps the lock in their runtime folder, never under a name that
// has no owner: here root first binds the abstract socket name and makes the /tmp file such a user
// could otherwise have used, and nobody still takes the lock. A runtime folder that others may
// write is not used: then there is no lock to be had, and it is said.
TEST(Entry, DesktopLockCannotBeBlockedByAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
  const passwd* nobody = getpwuid(65534);
  ASSERT_NE(nobody, nullptr);
  struct stat home {};
  if (lstat(nobody->pw_dir, &home) == 0 && home.st_uid == 65534)
    GTEST_SKIP() << "nobody has a home folder of its own here";
  const std::string name = "Spoolwatcher.TEST.squat." + std::to_string(getpid());
  const std::string taken = name + ".65534";
  const int squatted = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, taken.data(), taken.size());
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + taken.size());
  ASSERT_EQ(0, bind(squatted, reinterpret_cast<sockaddr*>(&addr), size));

  TempDir runtime;
  ASSERT_EQ(0, chown(runtime.Path().c_str(), 65534, 65534));
  ASSERT_EQ(0, chmod(runtime.Path().c_str(), 0700));
  const std::filesystem::path file = runtime.Path() / (".spoolwatch-lock-" + name);
  EXPECT_EQ(0, AsUser(65534, [&] {
              setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
              return LockState(name);
            }));
  EXPECT_FALSE(std::filesystem::exists(file));  // nothing left behind

  // A runtime folder anyone may write: not used.
  ASSERT_EQ(0, chmod(runtime.Path().c_str(), 0777));
  const std::string standard = "/run/user/65534";
  struct stat run {};
  if (lstat(standard.c_str(), &run) == 0 && run.st_uid == 65534) {
    close(squatted);
    GTEST_SKIP() << standard << " exists here: it serves instead";
  }
  EXPECT_EQ(2, AsUser(65534, [&] {
              setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
              return LockState(name);
            }));
  EXPECT_FALSE(std::filesystem::exists(file));
  close(squatted);
}

// A current directory longer than the 1000 characters the application directory may have is
// refused with a clear line, never cut to a prefix (which names another folder).
TEST(Kernel, CurrentDirectoryLongerThanTheLimitIsRefusedNotCut) {
  TempDir dir;
  const auto previous = std::filesystem::current_path();
  for (std::size_t length : {std::size_t{1000}, std::size_t{1001}}) {
    SCOPED_TRACE(length);
    // Folders of 200 characters, then one that makes the path exactly `length` characters.
    std::filesystem::path deep = dir.Path();
    while (length - deep.string().size() > 202) deep /= std::string(200, 'd');
    deep /= std::string(length - deep.string().size() - 1, 'e');
    ASSERT_EQ(length, deep.string().size());
    std::filesystem::create_directories(deep);
    std::filesystem::current_path(deep);
    C_Kernel kernel("");
    std::filesystem::current_path(previous);
    MessageRecorder messages;
    messages.Attach(kernel);
    C_KNTService service("Spoolwatcher", nullptr, nullptr, true);
    SendStartupLines(kernel, service);
    kernel.ReadSettings(false);
    const std::vector<std::string> texts = messages.Texts();
    if (length == 1000) {
      EXPECT_EQ(deep.string() + "/", kernel.AppDirectory());
      EXPECT_EQ(deep.string() + "/", texts[5]);
      continue;
    }
    const std::string refused = "ERROR The current directory " + deep.string() +
                                " is longer than 1000 characters and can't be the application "
                                "directory: start Spoolwatch in a shorter one";
    EXPECT_EQ("", kernel.AppDirectory());
    EXPECT_EQ(refused, texts[5]);
    EXPECT_NE(texts.end(), std::find(texts.begin() + 6, texts.end(), refused));
  }
}

TEST(JournalLines, RulersStayOutStartUpIsNoticeFaultsAreErr) {
  using P = platform::JournalPriority;
  struct Line {
    std::u16string text;
    std::optional<P> priority;
  };
  // The service's log lines from its start to its stop, in order.
  const Line lines[] = {
      {u" ", std::nullopt},
      {std::u16string(70, u'='), std::nullopt},
      {u"Spoolwatch", P::Notice},
      {std::u16string(70, u'='), std::nullopt},
      {u"/var/lib/spoolwatch/", P::Notice},
      {u"Loading program ....", P::Notice},
      {u"... service is running", P::Notice},
      {u"ERROR Ini-file not found: /var/lib/spoolwatch/Spoolwatcher.ini", P::Error},
      {std::u16string(kScanningStarted), P::Notice},
      {u"File a.txt was successfully sent to printer raw", P::Info},
      {u"", std::nullopt},
      {u"ERROR PDF-printout failed", P::Error},
      {u"Spoolwatch", P::Info},  // the same text after the start is no start-up line
      {std::u16string(kScanningStopped), P::Info},
  };
  JournalLines journal;
  for (const Line& line : lines) {
    EXPECT_EQ(line.priority, journal.PriorityOf(line.text)) << platform::Utf16ToUtf8(line.text);
  }

  // A service that stops before scanning starts ends its start-up with the stop line.
  JournalLines early;
  EXPECT_EQ(P::Notice, early.PriorityOf(kScanningStopped));
  EXPECT_EQ(P::Info, early.PriorityOf(u"Stop message sent to service ..."));
}
