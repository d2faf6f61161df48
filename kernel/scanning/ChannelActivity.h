#pragma once
// What each channel's files last came to in this process: the last file printed and the last
// error. Kept by the channel's input folder, so that a reordered or reloaded table still finds
// its channels.
#include <map>
#include <optional>
#include <string>

#include "kernel/ChannelState.h"
#include "kernel/PrintChannel.h"

// A channel's input folder as its activity and its held copies are kept under: without its
// trailing separator.
std::u16string ChannelFolderKey(const PrintChannel& channel);

class ChannelActivity {
 public:
  struct Entry {
    std::optional<ChannelEvent> lastPrinted;
    std::optional<ChannelEvent> lastError;
  };
  void Printed(const PrintChannel& channel, std::u16string fileName);
  void Failed(const PrintChannel& channel, std::u16string line);
  // Nothing printed and no error when the channel has had no file yet.
  Entry Of(const PrintChannel& channel) const;

 private:
  std::map<std::u16string, Entry> entries_;
};
