#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

#include "Fixtures.h"
#include "TempDir.h"
#include "platform/AutoResetEvent.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Memory.h"
#include "platform/SystemInfo.h"
#include "platform/Text.h"

TEST(Text, Utf16AndUtf8RoundTripIncludingSurrogatePairs) {
  const std::u16string text = u"Grüße \u20AC \U0001F5A8 C:/Spool";
  EXPECT_EQ(text, platform::Utf8ToUtf16(platform::Utf16ToUtf8(text)));
  EXPECT_EQ("\xE2\x82\xAC", platform::Utf16ToUtf8(u"\u20AC"));
  // A name that is no valid UTF-8 survives the round trip byte for byte.
  const std::string broken(
      "a\xC3"
      "b\xFF\xE9.txt");
  EXPECT_EQ(broken, platform::Utf16ToUtf8(platform::Utf8ToUtf16(broken)));
  EXPECT_EQ("\xEF\xBF\xBD", platform::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))));
}

TEST(Text, EightBitTextKeepsBytesThatAreNoUtf8) {
  // In the C and UTF-8 locales, a byte of an older 8-bit file that starts no UTF-8 sequence
  // keeps its ISO-8859-1 meaning instead of being lost.
  EXPECT_EQ(u"caf\u00E9", platform::CodePageToUtf16("caf\xE9"));
  EXPECT_EQ(u"caf\u00E9", platform::CodePageToUtf16("caf\xC3\xA9"));
  EXPECT_EQ("caf\xC3\xA9", platform::Utf16ToCodePage(u"caf\u00E9"));
}

TEST(Clock, DosDateTimePacksDateHighAndTwoSecondSteps) {
  platform::LocalDateTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 13;
  t.hour = 14;
  t.minute = 5;
  t.second = 59;
  const uint32_t date = (46u << 9) | (12u << 5) | 13u;
  const uint32_t time = (14u << 11) | (5u << 5) | 29u;
  EXPECT_EQ(static_cast<int32_t>((date << 16) | time), platform::PackDosDateTime(t));
}

TEST(Files, FileAgeIsTheLocalModificationTimeAsDosDateTime) {
  TempDir dir;
  const std::string path = (dir / "a.ini").string();
  EXPECT_EQ(-1, platform::FileAge(path));
  WriteFileBytes(path, "x");
  std::tm parts{};
  parts.tm_year = 2026 - 1900;
  parts.tm_mon = 2;
  parts.tm_mday = 15;
  parts.tm_hour = 14;
  parts.tm_min = 5;
  parts.tm_sec = 58;
  parts.tm_isdst = -1;
  auto sys = std::chrono::system_clock::from_time_t(std::mktime(&parts));
  std::filesystem::last_write_time(path, std::chrono::file_clock::from_sys(sys));
  platform::LocalDateTime expected{2026, 3, 15, 14, 5, 58, 0};
  EXPECT_EQ(platform::PackDosDateTime(expected), platform::FileAge(path));
}

TEST(Files, ReplacingWriteLeavesTheOldFileWhenItCannotComplete) {
  TempDir dir;
  const std::string path = (dir / "Spoolwatcher.apc").string();
  WriteFileBytes(path, "old content");
  const platform::Result<void> written = platform::WriteFileReplacing(path, "new", 3);
  EXPECT_TRUE(written) << written.error().text;
  EXPECT_EQ("new", ReadFileBytes(path));
  const platform::Result<void> failed =
      platform::WriteFileReplacing((dir / "no-such-folder" / "x").string(), "n", 1);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().systemCode, ENOENT);
  EXPECT_EQ(failed.error().text.rfind("cannot create ", 0), 0u) << failed.error().text;
  // No temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++entries;
  EXPECT_EQ(1, entries);
}

TEST(Files, WhatRootWritesIntoAnAccountsFolderStaysTheAccounts) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another account";
  TempDir dir;
  const std::string path = (dir / "Spoolwatcher.apc").string();
  WriteFileBytes(path, "old content");
  ASSERT_EQ(0, chown(path.c_str(), 65534, 65534));
  ASSERT_EQ(0, chmod(path.c_str(), 0640));
  ASSERT_TRUE(platform::WriteFileReplacing(path, "new", 3));
  struct stat st {};
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(65534u, st.st_uid);
  EXPECT_EQ(65534u, st.st_gid);
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ("new", ReadFileBytes(path));

  // New files root writes into the account's folder are the account's too: written whole, and
  // appended to (the log).
  ASSERT_EQ(0, chown(dir.Path().c_str(), 65534, 65534));
  const std::string settings = (dir / "Spoolwatcher.ini").string();
  ASSERT_TRUE(platform::WriteFileReplacing(settings, "[System]", 8));
  const std::string log = (dir / "Spoolwatcher.log").string();
  ASSERT_TRUE(platform::File::Open(log, platform::File::Mode::AppendCreate));
  for (const std::string& created : {settings, log}) {
    ASSERT_EQ(0, stat(created.c_str(), &st));
    EXPECT_EQ(65534u, st.st_uid) << created;
    EXPECT_EQ(65534u, st.st_gid) << created;
  }
  // In root's own folders nothing changes hands.
  TempDir own;
  ASSERT_TRUE(platform::WriteFileReplacing((own / "x").string(), "x", 1));
  ASSERT_EQ(0, stat((own / "x").c_str(), &st));
  EXPECT_EQ(0u, st.st_uid);
}

// A picture-sized block is mapped from the system and given back when freed, also after blocks of
// its size have been freed before (the allocator would otherwise keep such blocks in its heap).
TEST(Memory, LargeBlocksGoBackToTheSystemEachTime) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator stands in for glibc's";
#endif
  platform::ReturnLargeBlocksAtOnce();
  constexpr std::size_t kBlock = 8u << 20;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("block " + std::to_string(round + 1));
    const std::size_t mappedBefore = mallinfo2().hblkhd;
    auto block = std::make_unique<char[]>(kBlock);
    block[kBlock - 1] = 1;
    EXPECT_GE(mallinfo2().hblkhd, mappedBefore + kBlock);
    block.reset();
    EXPECT_EQ(mappedBefore, mallinfo2().hblkhd);
  }
}

// Asking whether an event is signalled never puts the thread to sleep (the idle scanning loop asks
// at every channel), and taking it resets it.
TEST(AutoResetEvent, TryTakeTakesOnceAndNeverSleeps) {
  platform::AutoResetEvent event;
  auto sleeps = [] {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
  };
  const long before = sleeps();
  int taken = 0;
  for (int i = 0; i < 1000; ++i) taken += event.TryTake();
  EXPECT_LT(sleeps() - before, 10);
  EXPECT_EQ(0, taken);
  event.Signal();
  EXPECT_TRUE(event.TryTake());
  EXPECT_FALSE(event.TryTake());
}

TEST(SystemTimes, FirstLineOfTheStatisticsInTicks) {
  struct Case {
    const char* text;
    bool read;
    uint64_t idle, kernel, user;  // in 100 ns at 100 ticks a second
  };
  const Case cases[] = {
      // user nice system idle iowait irq softirq steal: nice+idle+iowait,
      // system+irq+softirq+steal (kernel time includes idle), user; the lines after the first are
      // no concern.
      {"cpu  10 2 30 400 5 1 1 1 0 0\ncpu0 9 9 9 9 9 9 9 9 9 9\n", true, 407'00000, 440'00000,
       10'00000},
      // Four niced busy loops and nothing else: the machine counts as idle.
      {"cpu  0 400 0 0 0 0 0 0 0 0\n", true, 400'00000, 400'00000, 0},
      {"cpu  1 0 2 3\n", true, 3'00000, 5'00000, 1'00000},  // an old system: four counts
      {"cpu  18446744073709 0 0 0 0 0 0 0\n", true, 0, 0, 18446744073709ULL * 100000},
      {"cpu  1 2 3\n", false, 0, 0, 0},    // too few counts
      {"cpu0 1 2 3 4\n", false, 0, 0, 0},  // no total line first
      {"intr 1 2 3 4\n", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    platform::SystemTimes times;
    ASSERT_EQ(c.read, platform::ParseSystemTimes(c.text, 100, times));
    EXPECT_EQ(c.idle, times.idle);
    EXPECT_EQ(c.kernel, times.kernel);
    EXPECT_EQ(c.user, times.user);
  }
}

// The reader keeps its handle: every reading must still be a fresh one.
TEST(SystemTimes, EachReadingThroughOneReaderIsFresh) {
  platform::SystemTimesReader reader;
  platform::SystemTimes first, second;
  ASSERT_TRUE(reader.Read(first));
  // Long enough for the clock ticks to move on, on every processor.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(reader.Read(second));
  EXPECT_GT(second.kernel + second.user, first.kernel + first.user);
  EXPECT_GE(second.idle, first.idle);
  EXPECT_LE(second.idle, second.kernel);
}
