// The edits of the channel table that the setup window and the shell offer: overwrite, place a
// new channel, delete. Writing the channel file is left to the caller.
#include <algorithm>

#include "KernelState.h"
#include "kernel/Kernel.h"

namespace {

bool IsChannel(const C_Kernel& kernel, int32_t index) {
  return index >= 0 && index < StateOf(kernel).ChannelCount;
}

}  // namespace

bool C_Kernel::OverwriteChannel(int32_t index, const PrintChannel& record) {
  if (!IsChannel(*this, index)) return false;
  state_->ChannelTable[static_cast<std::size_t>(index)] = record;
  return true;
}

int32_t C_Kernel::PlaceNewChannel(const PrintChannel& record) {
  const int32_t index = std::max(state_->ChannelCount, 0);
  state_->ChannelTable.EnsureRoomFor(index);
  state_->ChannelTable[static_cast<std::size_t>(index)] = record;
  return index;
}

bool C_Kernel::DeleteChannel(int32_t index) {
  if (!IsChannel(*this, index) ||
      !state_->ChannelTable.Remove(static_cast<std::size_t>(index),
                                   static_cast<std::size_t>(state_->ChannelCount)))
    return false;
  --state_->ChannelCount;
  return true;
}
