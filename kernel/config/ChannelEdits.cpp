// The edits of the channel table that the setup window and the shell offer: overwrite, place a
// new channel, delete. Writing the channel file is left to the caller.
#include <algorithm>

#include "kernel/Kernel.h"

namespace {

bool IsChannel(const C_Kernel& kernel, int32_t index) {
  return index >= 0 && index < kernel.ChannelCount;
}

}  // namespace

bool C_Kernel::OverwriteChannel(int32_t index, const PrintChannel& record) {
  if (!IsChannel(*this, index)) return false;
  ChannelTable[static_cast<std::size_t>(index)] = record;
  return true;
}

int32_t C_Kernel::PlaceNewChannel(const PrintChannel& record) {
  const int32_t index = std::max(ChannelCount, 0);
  ChannelTable.EnsureRoomFor(index);
  ChannelTable[static_cast<std::size_t>(index)] = record;
  return index;
}

bool C_Kernel::DeleteChannel(int32_t index) {
  if (!IsChannel(*this, index) ||
      !ChannelTable.Remove(static_cast<std::size_t>(index), static_cast<std::size_t>(ChannelCount)))
    return false;
  --ChannelCount;
  return true;
}
