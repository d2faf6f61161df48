/*
 * Copies a channel file that could not be read whole to a name beside it built from its
 * modification time, and reports the reason in one "ERROR" line. If a copy of that name already
 * exists, nothing is copied and the existing copy is only reported. When the copy fails,
 * ChannelFileUnkept is set, and WriteChannelFile then refuses every save.
 */
#include "config/DamagedChannelFile.h"

#include <cstdio>

#include "KernelState.h"
#include "config/ChannelFile.h"
#include "kernel/Kernel.h"
#include "platform/FileTransfer.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace channelfile {

std::string DamagedCopyName(int32_t fileAge) {
  const auto age = static_cast<uint32_t>(fileAge);
  // The age holds the date in its high 16 bits and the time in its low 16. Seconds are stored
  // halved, hence the doubling.
  const uint32_t date = age >> 16;
  const uint32_t time = age & 0xFFFF;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04u%02u%02u-%02u%02u%02u", (date >> 9) + 1980,
                (date >> 5) & 0x0F, date & 0x1F, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
  return std::string(kFileName) + ".damaged-" + stamp;
}

void KeepDamagedChannelFile(C_Kernel& k, const std::string& systemPath, int32_t fileAge,
                            const std::string& reason) {
  // The folder is the path with kFileName cut off its end, as Read builds it.
  const std::string copy =
      systemPath.substr(0, systemPath.size() - std::char_traits<char>::length(kFileName)) +
      DamagedCopyName(fileAge);
  const std::u16string what = u"ERROR The channel file " + platform::Utf8ToUtf16(systemPath) +
                              u" couldn't be read whole (" + platform::Utf8ToUtf16(reason) + u")";
  if (platform::FileExists(copy)) {
    k.Report(what + u"; it is kept as " + platform::Utf8ToUtf16(copy));
    return;
  }
  const platform::Result<void> kept = platform::CopyFileReplacing(systemPath, copy);
  if (kept) {
    k.Report(what + u"; it is kept as " + platform::Utf8ToUtf16(copy));
    return;
  }
  StateOf(k).ChannelFileUnkept = true;
  k.Report(what + u" and couldn't be kept as " + platform::Utf8ToUtf16(copy) + u": " +
           platform::Utf8ToUtf16(kept.error().text) +
           u"; it is not saved over until it is mended or removed");
}

}  // namespace channelfile
