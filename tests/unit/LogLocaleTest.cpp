// The log's time stamp in locales whose time separator is not one ASCII character: the file and
// the log view must stay valid UTF-16 whatever the locale. The locales are compiled with localedef
// from the system's locale sources into a folder of this build, so no locale of the machine is
// needed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>

#include "Fixtures.h"
#include "TempDir.h"
#include "kernel/Log.h"
#include "kernel/LogSink.h"
#include "platform/Clock.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

const fs::path kLocaleFolder = SPOOLWATCH_TEST_LOCALES_DIR;

// Compiles one locale into kLocaleFolder unless an earlier run did; a run beside this one may
// compile the same locale, so each compiles into a folder of its own and renames the result.
bool CompileLocale(const std::string& name, const std::string& source, const std::string& charmap) {
  const fs::path target = kLocaleFolder / name;
  if (fs::exists(target / "LC_TIME")) return true;
  std::error_code ec;
  fs::create_directories(kLocaleFolder, ec);
  const fs::path work = kLocaleFolder / ("making-" + std::to_string(getpid()));
  fs::create_directories(work, ec);
  // -c: some locale sources draw warnings that do not matter here.
  const std::string command = "localedef -c -i " + source + " -f " + charmap + " '" +
                              (work / name).string() + "' >/dev/null 2>&1";
  int status = std::system(command.c_str());
  bool made = fs::exists(work / name / "LC_TIME");
  if (made) fs::rename(work / name, target, ec);  // taken already by a run beside this one: fine
  fs::remove_all(work, ec);
  if (!made)
    ADD_FAILURE() << command << " failed (" << status << "); the package locales is needed";
  return fs::exists(target / "LC_TIME");
}

// Switches the process to a compiled locale for the test and back to the "C" locale afterwards.
class ScopedLocale {
 public:
  explicit ScopedLocale(const std::string& name) {
    setenv("LOCPATH", kLocaleFolder.c_str(), 1);
    active_ = std::setlocale(LC_ALL, name.c_str()) != nullptr;
  }
  ~ScopedLocale() {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  bool Active() const { return active_; }

 private:
  bool active_ = false;
};

struct LocaleCase {
  const char* name;
  const char* source;
  const char* charmap;
  const char* separator;  // as UTF-8, the way the log must show it
};

}  // namespace

TEST(LogLocale, TimeStampTakesTheWholeSeparatorAndStaysValidUtf16) {
  const LocaleCase cases[] = {
      {"zh_CN.UTF-8", "zh_CN", "UTF-8", "\xE6\x97\xB6"},    // U+65F6
      {"ja_JP.UTF-8", "ja_JP", "UTF-8", "\xE6\x99\x82"},    // U+6642
      {"zh_TW.BIG5", "zh_TW", "BIG5", "\xE6\x99\x82"},      // two bytes in the locale's set
      {"ja_JP.EUC-JP", "ja_JP", "EUC-JP", "\xE6\x99\x82"},  // likewise
      {"ko_KR.UTF-8", "ko_KR", "UTF-8", ":"},  // hour sign and a blank: no single character
      {"dz_BT.UTF-8", "dz_BT", "UTF-8", ":"},  // a word of several characters
      {"fi_FI.UTF-8", "fi_FI", "UTF-8", "."},  // one ASCII character is taken as it is
  };
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(CompileLocale(c.name, c.source, c.charmap));
    ScopedLocale locale(c.name);
    ASSERT_TRUE(locale.Active());
    TempDir dir;
    const std::string path = (dir / "Spoolwatcher.log").string();
    {
      C_KLog log(path);
      log.WriteLine(u"Print channel scanning stopped");
    }
    std::optional<std::string> text = StrictUtf16LeToUtf8(ReadFileBytes(path));
    ASSERT_TRUE(text) << "the log file is no valid UTF-16";
    std::string separator = c.separator == std::string(".") ? "\\." : c.separator;
    EXPECT_TRUE(
        std::regex_search(*text, std::regex(R"(\r\n\d\d\.\d\d\. \d\d)" + separator +
                                            R"(\d\d   Print channel scanning stopped\r\n$)")))
        << *text;

    std::optional<std::string> view =
        StrictUtf16LeToUtf8(Utf16Le(LogViewLine(u"Print channel scanning stopped")));
    ASSERT_TRUE(view) << "the log view's line is no valid UTF-16";
    EXPECT_NE(std::string::npos, view->find(separator == "\\." ? "." : separator)) << *view;
  }
}

// Character types from another locale than the time format: the separator is still read in the
// time locale's own character set. In a child process, which ends without the leak check: glibc
// keeps the LOCPATH list of every locale object it loads from there.
TEST(LogLocale, SeparatorIsReadInTheTimeLocalesCharacterSet) {
  ASSERT_TRUE(CompileLocale("zh_CN.UTF-8", "zh_CN", "UTF-8"));
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("LOCPATH", kLocaleFolder.c_str(), 1);
    bool ok = std::setlocale(LC_ALL, "C") && std::setlocale(LC_TIME, "zh_CN.UTF-8") &&
              platform::TimeSeparator() == u"\u65F6";
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
