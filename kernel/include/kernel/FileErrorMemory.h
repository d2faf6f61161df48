#pragma once
// Remembers the error last logged for each file that stays in its folder, so that a file failing
// the same way at every pass is logged once instead of at every pass: again when the file or the
// error changes, and once an hour while it lasts.
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

class FileErrorMemory {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::hours kRepeatAfter{1};

  // True when the error is to be logged now. `fileState` is anything that changes when the file
  // does (platform::FileState packed by the caller).
  bool ShouldLog(const std::u16string& path, const std::string& fileState,
                 const std::u16string& message, Clock::time_point now);
  // The file went its way (printed, removed): a later error about it is new.
  void Forget(const std::u16string& path);
  std::size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string fileState;
    std::u16string message;
    Clock::time_point loggedAt;
    Clock::time_point seenAt;
  };
  std::map<std::u16string, Entry> entries_;
};
