#include <gtest/gtest.h>

#include <chrono>

#include "kernel/FileErrorMemory.h"

using namespace std::chrono_literals;

// One stuck file's error is logged once; again when the file or the error changes, an hour after
// it was last logged, or after the file went its way.
TEST(FileErrorMemory, LogsOncePerFileAndErrorAndAgainOnChangeOrAfterAnHour) {
  struct Step {
    const char16_t* path;
    const char* state;
    const char16_t* message;
    std::chrono::minutes at;  // since the start
    bool logged;
  };
  const Step steps[] = {
      {u"/in/a.prn", "s1", u"ERROR x", 0min, true},
      {u"/in/a.prn", "s1", u"ERROR x", 1min, false},   // the next pass
      {u"/in/a.prn", "s1", u"ERROR x", 59min, false},  // still within the hour
      {u"/in/b.prn", "s1", u"ERROR x", 59min, true},   // another file
      {u"/in/a.prn", "s2", u"ERROR x", 59min, true},   // the file changed
      {u"/in/a.prn", "s2", u"ERROR y", 60min, true},   // the error changed
      {u"/in/a.prn", "s2", u"ERROR y", 119min, false},
      {u"/in/a.prn", "s2", u"ERROR y", 120min, true},  // an hour after it was last logged
      {u"/in/a.prn", "s2", u"ERROR y", 121min, false},
  };
  FileErrorMemory memory;
  const auto start = FileErrorMemory::Clock::time_point{} + 1000h;
  int i = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(s.logged, memory.ShouldLog(s.path, s.state, s.message, start + s.at)) << "step " << i;
    ++i;
  }
  // b.prn was last seen at minute 59: gone for over an hour, it is no longer remembered.
  EXPECT_EQ(1u, memory.Size());
  // A file that printed is forgotten: its next error is new.
  memory.Forget(u"/in/a.prn");
  EXPECT_TRUE(memory.ShouldLog(u"/in/a.prn", "s2", u"ERROR y", start + 122min));
}
