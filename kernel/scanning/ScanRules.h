#pragma once
// The scheduling rules of the scanning loop as pure functions of the clock and load readings, so
// they can be checked for any hour and load.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kernel/PrintChannel.h"

// Whether a channel with these active hours is open at a local hour (0..23). Equal first two
// bytes of both texts mean always open; a window whose end is below its start spans midnight.
bool ChannelHoursOpen(const AnsiField<6>& fromHour, const AnsiField<6>& toHour, int hour);

// A pass is skipped while the load is at or above the limit. The highest limit, 100, switches
// the pause off: a machine kept fully busy must not stop the printing for good.
inline bool LoadSkipsPass(int32_t load, int32_t maxLoad) {
  return maxLoad < 100 && load >= maxLoad;
}

// The one file a scan passes over in every folder: the picture cache a file manager leaves.
inline bool PassedOverByScan(const std::string& fileName) {
  return fileName == "Thumbs.db";
}

// The status line the service manager shows for the running service.
std::string ServiceStatusLine(int32_t channels, int32_t active, int64_t printed, std::size_t held,
                              std::size_t failed);

// Whole percent of busy time between two readings of the cumulative system times (kernel time
// includes idle time); 0 when no time passed.
int32_t CpuLoadPercent(uint64_t idleDelta, uint64_t kernelDelta, uint64_t userDelta);
