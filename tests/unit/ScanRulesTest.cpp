#include <gtest/gtest.h>

#include "scanning/LoadPause.h"
#include "scanning/ScanRules.h"

namespace {

AnsiField<6> Hour(const char* text) {
  AnsiField<6> f{};
  f.Set(text);
  return f;
}

TEST(ScanRules, OpenHours) {
  struct Case {
    const char* from;
    const char* to;
    int hour;
    bool open;
  };
  const Case cases[] = {
      {"22", "6", 23, true},  {"22", "6", 3, true},    {"22", "6", 12, false},
      {"22", "6", 22, true},  {"22", "6", 5, true},    {"22", "6", 6, false},
      {"22", "6", 21, false}, {"8", "17", 16, true},   {"8", "17", 17, false},
      {"8", "17", 8, true},   {"8", "17", 7, false},   {"0", "0", 12, true},
      {"7", "7", 3, true},    {"", "", 0, true},       {"0", "24", 23, true},
      {"17", "18", 17, true}, {"17", "18", 18, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChannelHoursOpen(Hour(c.from), Hour(c.to), c.hour), c.open)
        << c.from << "-" << c.to << " at " << c.hour;
  }
}

TEST(ScanRules, EqualFirstTwoBytesMeanAlwaysOpen) {
  // "17" and "170" agree in their first two bytes: open at every hour.
  EXPECT_TRUE(ChannelHoursOpen(Hour("17"), Hour("170"), 3));
  // "1" and "12" differ in the second byte: from 1 to 12.
  EXPECT_FALSE(ChannelHoursOpen(Hour("1"), Hour("12"), 0));
  EXPECT_TRUE(ChannelHoursOpen(Hour("1"), Hour("12"), 11));
}

TEST(ScanRules, LoadAtTheLimitSkipsThePass) {
  EXPECT_TRUE(LoadSkipsPass(80, 80));
  EXPECT_FALSE(LoadSkipsPass(79, 80));
  EXPECT_TRUE(LoadSkipsPass(0, 0));  // a limit of 0 stops all passes
  EXPECT_TRUE(LoadSkipsPass(5, -1));
  EXPECT_FALSE(LoadSkipsPass(99, 100));
  // 100 (the default) switches the pause off, even at full load; so does any higher value.
  EXPECT_FALSE(LoadSkipsPass(100, 100));
  EXPECT_FALSE(LoadSkipsPass(100, 101));
  EXPECT_TRUE(LoadSkipsPass(99, 99));
}

TEST(ScanRules, CpuLoadPercent) {
  // Kernel time includes idle time: 600 kernel of which 500 idle, 400 user -> 500 busy of 1000.
  EXPECT_EQ(CpuLoadPercent(500, 600, 400), 50);
  EXPECT_EQ(CpuLoadPercent(0, 0, 0), 0);
  EXPECT_EQ(CpuLoadPercent(1000, 1000, 0), 0);
  EXPECT_EQ(CpuLoadPercent(0, 10, 0), 100);
  EXPECT_EQ(CpuLoadPercent(2, 3, 0), 33);  // truncated
  // Large counts stay exact in 64 bits.
  EXPECT_EQ(CpuLoadPercent(1ULL << 40, 3ULL << 40, 1ULL << 40), 75);
}

}  // namespace

namespace {

// A pause for the load is told once after a minute of skipped passes, and its end once; a short
// pause is told not at all.
TEST(LoadPause, TellsALongPauseAndItsEndOnce) {
  using Change = LoadPause::Change;
  using std::chrono::seconds;
  const LoadPause::Clock::time_point t0{};
  struct Step {
    bool skipped;
    int atSecond;
    Change told;
  };
  const Step steps[] = {
      {true, 0, Change::None},   {true, 59, Change::None},      {false, 60, Change::None},
      {true, 100, Change::None}, {true, 159, Change::None},     {true, 160, Change::HeldBack},
      {true, 400, Change::None}, {false, 401, Change::Resumed}, {false, 402, Change::None},
      {true, 403, Change::None},
  };
  LoadPause pause;
  for (const Step& s : steps) {
    EXPECT_EQ(pause.Observe(s.skipped, t0 + seconds(s.atSecond)), s.told) << "at " << s.atSecond;
  }
}

}  // namespace

TEST(ScanRules, ServiceStatusLineCountsWhatTheServiceDid) {
  EXPECT_EQ("1 channel (0 active), 0 printed, 0 held until printed, 0 failed",
            ServiceStatusLine(1, 0, 0, 0, 0));
  EXPECT_EQ("12 channels (3 active), 40000000000 printed, 7 held until printed, 2 failed",
            ServiceStatusLine(12, 3, 40000000000, 7, 2));
}
