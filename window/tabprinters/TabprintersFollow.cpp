// The channel file as other programs change it: the grid follows it while no edit is pending.
#include <cstring>

#include "kernel/Kernel.h"
#include "tabprinters/Tabprinters.h"

namespace {

bool Same(const PrintChannel& a, const PrintChannel& b) {
  return std::memcmp(a.Bytes(), b.Bytes(), PrintChannel::kSize) == 0;
}

}  // namespace

bool Tabprinters::GridShowsTable() const {
  if (static_cast<int>(gridChannels_.size()) != std::max(kernel_.ChannelCount(), 0)) return false;
  for (std::size_t i = 0; i < gridChannels_.size(); ++i) {
    if (!Same(gridChannels_[i], kernel_.ChannelTable()[i])) return false;
  }
  return true;
}

int32_t Tabprinters::IndexOfShown(const PrintChannel& shown) const {
  for (int32_t i = 0; i < kernel_.ChannelCount(); ++i) {
    if (Same(kernel_.Channel(i), shown)) return i;
  }
  return -1;
}

bool Tabprinters::FollowChannelFile() {
  // The scanning loop reads the file itself; a pending edit is never replaced under the user.
  if (kernel_.ScanningActive() || HasUnsavedChanges()) return false;
  if (kernel_.ChannelFileChanged()) kernel_.ReloadChannelFile();
  if (GridShowsTable()) return false;
  if (SelectedChannel >= 0) {
    SelectedChannel = IndexOfShown(openedChannel_);
    // Changed or deleted elsewhere: the edit area never shows a channel that is not open.
    if (SelectedChannel < 0) ChannelAreaOpen = false;
  }
  ShowSelectedChannel(true);
  return true;
}

void Tabprinters::WatchChanges() {
  FollowChannelFile();
  TimerCheckChangesTimer();
}
