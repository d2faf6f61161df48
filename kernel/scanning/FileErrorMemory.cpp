#include "kernel/FileErrorMemory.h"

bool FileErrorMemory::ShouldLog(const std::u16string& path, const std::string& fileState,
                                const std::u16string& message, Clock::time_point now) {
  // A file not seen for longer than the repeat time has left its folder: forget it, so the
  // memory never outgrows the files that are stuck now.
  std::erase_if(entries_, [now](const auto& e) { return now - e.second.seenAt > kRepeatAfter; });
  auto [it, added] = entries_.try_emplace(path, Entry{fileState, message, now, now});
  Entry& entry = it->second;
  entry.seenAt = now;
  if (added) return true;
  if (entry.fileState != fileState || entry.message != message ||
      now - entry.loggedAt >= kRepeatAfter) {
    entry = Entry{fileState, message, now, now};
    return true;
  }
  return false;
}

void FileErrorMemory::Forget(const std::u16string& path) {
  entries_.erase(path);
}
