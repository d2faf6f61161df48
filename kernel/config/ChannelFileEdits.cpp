// The edits of the channel file that the setup window and the shell make: each takes the
// application directory's lock, brings the table up to what the file holds now, applies its one
// change and writes the file, so that no writer puts back a table read before another one's
// change.
#include <cstring>
#include <memory>

#include "KernelState.h"
#include "config/ChannelFile.h"
#include "config/FileEditLock.h"
#include "kernel/Kernel.h"
#include "platform/Files.h"
#include "platform/Path.h"
#include "platform/Text.h"

namespace {

std::string ChannelFilePath(const C_Kernel& k) {
  return (StateOf(k).AppFolder() / channelfile::kFileName).Native();
}

bool Same(const PrintChannel& a, const PrintChannel& b) {
  return std::memcmp(a.Bytes(), b.Bytes(), PrintChannel::kSize) == 0;
}

// Where the channel that held `was` is now: at index when it is still there, else the first
// channel holding it; -1 when none does (it was changed or deleted elsewhere).
int32_t FindChannel(const C_Kernel& k, int32_t index, const PrintChannel& was) {
  const int32_t count = k.ChannelCount();
  if (index >= 0 && index < count && Same(k.Channel(index), was)) return index;
  for (int32_t i = 0; i < count; ++i) {
    if (Same(k.Channel(i), was)) return i;
  }
  return -1;
}

// FindChannel, with an "ERROR" line when the channel is gone: failure says what did not happen.
int32_t FindOrReport(C_Kernel& k, int32_t index, const PrintChannel& was,
                     std::u16string_view failure) {
  const int32_t found = FindChannel(k, index, was);
  if (found < 0) {
    k.Report(u"ERROR Print channel " + platform::Utf8ToUtf16(std::to_string(index + 1)) +
             std::u16string(failure));
  }
  return found;
}

// Under the lock: brings the table up to what the file holds, applies the change and writes the
// file. When the change is refused or the file cannot be written the table stays as the file
// holds it. onlyConverted: writes only a table converted from the old format.
template <class Change>
bool EditChannelFile(C_Kernel& k, Change change, bool onlyConverted = false) {
  const auto lock = LockForEdit(k, u"Channel file couldn't be saved");
  if (!lock) return false;
  if (k.ChannelFileChanged()) channelfile::Read(k, false);
  if (onlyConverted && !StateOf(k).ChannelFileConverted) return true;
  KernelState& state = StateOf(k);
  const PrintChannelTable table = state.ChannelTable;
  const int32_t count = state.ChannelCount;
  if (change() && k.WriteChannelFile(false)) return true;
  state.ChannelTable = table;
  state.ChannelCount = count;
  return false;
}

}  // namespace

bool C_Kernel::ChannelFileChanged() const {
  return platform::FileStateText(ChannelFilePath(*this)) != state_->ChannelFileState;
}

void C_Kernel::ReloadChannelFile() {
  if (state_->AppDirectory.empty()) return;
  channelfile::Read(*this, false);
}

int32_t C_Kernel::AddChannelToFile(const PrintChannel& channel) {
  // A copy: the record may lie in the table that a read replaces.
  const PrintChannel record = channel;
  int32_t index = -1;
  const bool added = EditChannelFile(*this, [&] {
    index = PlaceNewChannel(record);
    ++state_->ChannelCount;
    state_->ChannelTable.EnsureRoomFor(state_->ChannelCount);
    return true;
  });
  return added ? index : -1;
}

int32_t C_Kernel::OverwriteChannelInFile(int32_t index, const PrintChannel& was,
                                         const PrintChannel& record) {
  // Copies: either may lie in the table that a read replaces.
  const PrintChannel expected = was;
  const PrintChannel replacement = record;
  int32_t found = -1;
  const bool saved = EditChannelFile(*this, [&] {
    found = FindOrReport(
        *this, index, expected,
        u" couldn't be saved: another program changed or deleted it since it was opened");
    return found >= 0 && OverwriteChannel(found, replacement);
  });
  return saved ? found : -1;
}

int32_t C_Kernel::DeleteChannelFromFile(int32_t index, const PrintChannel& was) {
  const PrintChannel expected = was;
  int32_t found = -1;
  const bool deleted = EditChannelFile(*this, [&] {
    found =
        FindOrReport(*this, index, expected,
                     u" wasn't deleted: another program changed or deleted it since it was shown");
    return found >= 0 && DeleteChannel(found);
  });
  return deleted ? found : -1;
}

bool C_Kernel::SaveConvertedChannelFile() {
  // Another writer may have stored it in the current format meanwhile: then nothing is written.
  return EditChannelFile(
      *this, [&] { return true; }, true);
}
