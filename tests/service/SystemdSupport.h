#pragma once
// Helpers of the service tests, which run inside the private systemd that systemd-harness.sh
// boots: the guard that keeps them off a real machine's systemd, running tools, waiting and
// reading the program's log.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// True inside the harness's namespaces; the tests skip themselves anywhere else, so that they
// never install units on the machine they were started on.
bool InsideTestSystemd();
#define REQUIRE_TEST_SYSTEMD()                                                                    \
  do {                                                                                            \
    if (!InsideTestSystemd())                                                                     \
      GTEST_SKIP() << "runs only inside the private systemd of tests/service/systemd-harness.sh"; \
  } while (0)

// Runs a program (searched in PATH) and returns its exit status, -1 when it did not exit; its
// standard output and error go to *output when given.
int RunTool(const std::vector<std::string>& args, std::string* output = nullptr);

// Polls until done() holds or the time is up; returns done()'s last answer.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(20));

// The lines of a Spoolwatch log file as UTF-8, without their time stamps; nothing when the file
// does not exist.
std::vector<std::string> LogLines(const std::filesystem::path& logFile);
// Index of the first line at or after `from` that ends with text, or -1.
int FindLine(const std::vector<std::string>& lines, const std::string& text, int from = 0);

// systemctl is-active for a unit ("active", "inactive", "failed" …).
std::string UnitActiveState(const std::string& unit);

// The test program's own executable.
std::string ThisExecutable();
