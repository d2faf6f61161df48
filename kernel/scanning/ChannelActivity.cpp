/*
 * Keeps each channel's last printed file and last error under its folder key, each stamped with
 * the current time.
 */
#include "scanning/ChannelActivity.h"

#include <utility>

#include "kernel/FolderPath.h"

std::u16string ChannelFolderKey(const PrintChannel& channel) {
  // Stripping the trailing backslash lets "X\" and "X" share one entry.
  return StripTrailingBackslash(channel.InputFolder.Get());
}

void ChannelActivity::Printed(const PrintChannel& channel, std::u16string fileName) {
  // operator[] creates the entry on first use, and only this event is replaced; the other one is
  // kept.
  entries_[ChannelFolderKey(channel)].lastPrinted =
      ChannelEvent{platform::Now(), std::move(fileName)};
}

void ChannelActivity::Failed(const PrintChannel& channel, std::u16string line) {
  entries_[ChannelFolderKey(channel)].lastError = ChannelEvent{platform::Now(), std::move(line)};
}

ChannelActivity::Entry ChannelActivity::Of(const PrintChannel& channel) const {
  const auto found = entries_.find(ChannelFolderKey(channel));
  return found == entries_.end() ? Entry{} : found->second;
}
