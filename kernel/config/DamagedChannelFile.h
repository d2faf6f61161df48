#pragma once
// A channel file that could not be read whole is copied aside before anything writes the channel
// file, so the channels it holds are never lost to a save.
#include <cstdint>
#include <string>

class C_Kernel;

namespace channelfile {

// The copy's name beside the file: "Spoolwatcher.apc.damaged-" and the damaged file's own
// modification time (YYYYMMDD-hhmmss, from its file age), so that reading the same damaged file
// again makes no second copy.
std::string DamagedCopyName(int32_t fileAge);

// Copies the file (system path) aside and reports it with one "ERROR" line naming the reason;
// when no copy can be made, says so and sets the kernel's ChannelFileUnkept.
void KeepDamagedChannelFile(C_Kernel& kernel, const std::string& systemPath, int32_t fileAge,
                            const std::string& reason);

}  // namespace channelfile
