// Each channel's state at a glance, read from its folders and from what this process saw.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KernelState.h"
#include "kernel/HeldPrintFile.h"
#include "kernel/Kernel.h"
#include "platform/Directory.h"
#include "platform/Path.h"
#include "printing/HeldCopies.h"
#include "scanning/ChannelActivity.h"
#include "scanning/ScanRules.h"

namespace {

// What all channels share, read once for all of them.
struct SharedState {
  std::vector<HeldPrintFile> held;
  int32_t failedFiles = 0;
  std::string failedFolder;
  bool eventsKnown = true;
};

SharedState ReadSharedState(const C_Kernel& kernel) {
  SharedState shared;
  shared.held = HeldPrintFiles(kernel);
  shared.failedFiles = static_cast<int32_t>(FailedPrintFiles(kernel).size());
  shared.failedFolder = StateOf(kernel).Held->FailedFolder();
  shared.eventsKnown = !kernel.ScannedElsewhere();
  return shared;
}

// The files a pass would take up: every regular file but the one the scan passes over.
std::optional<int32_t> WaitingFiles(const std::u16string& folder) {
  platform::Result<platform::RegularFileListing> listing =
      platform::RegularFileListing::Open(platform::Path::FromUtf16(folder).Native());
  if (!listing) return std::nullopt;
  int32_t count = 0;
  std::string name;
  while (listing->Next(name)) count += PassedOverByScan(name) ? 0 : 1;
  return count;
}

// What every channel's state holds alike.
ChannelState SharedPart(const SharedState& shared) {
  ChannelState state;
  state.eventsKnown = shared.eventsKnown;
  state.failedFiles = shared.failedFiles;
  state.failedFolder = shared.failedFolder;
  return state;
}

ChannelState ChannelStateOf(const C_Kernel& kernel, const PrintChannel& channel,
                            const SharedState& shared) {
  ChannelState state = SharedPart(shared);
  const std::u16string folder = ChannelFolderKey(channel);
  if (!folder.empty()) state.waitingFiles = WaitingFiles(folder);
  if (state.eventsKnown) {
    ChannelActivity::Entry seen = StateOf(kernel).Activity.Of(channel);
    state.lastPrinted = std::move(seen.lastPrinted);
    state.lastError = std::move(seen.lastError);
  }
  for (const HeldPrintFile& file : shared.held) {
    // Records written before the folder was kept tell only the printer.
    const bool mine = file.inputFolder.empty() ? file.printer == channel.PrinterName.Get()
                                               : file.inputFolder == folder;
    state.heldCopies += mine ? 1 : 0;
  }
  return state;
}

}  // namespace

ChannelState C_Kernel::StateOfChannel(int32_t index) const {
  const SharedState shared = ReadSharedState(*this);
  if (index >= 0 && index < ChannelCount()) return ChannelStateOf(*this, Channel(index), shared);
  return SharedPart(shared);
}

std::vector<ChannelState> C_Kernel::ChannelStates() const {
  const SharedState shared = ReadSharedState(*this);
  std::vector<ChannelState> states;
  for (int32_t i = 0; i < ChannelCount(); ++i)
    states.push_back(ChannelStateOf(*this, Channel(i), shared));
  return states;
}
