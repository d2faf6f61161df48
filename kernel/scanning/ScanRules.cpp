#include "scanning/ScanRules.h"

namespace {

// The decimal value of an hour text: digits from its start, no digits give 0.
int HourValue(const AnsiField<6>& field) {
  int value = 0;
  for (char c : field.Get()) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > 1000) break;
  }
  return value;
}

}  // namespace

bool ChannelHoursOpen(const AnsiField<6>& fromHour, const AnsiField<6>& toHour, int hour) {
  if (fromHour.bytes[0] == toHour.bytes[0] && fromHour.bytes[1] == toHour.bytes[1]) return true;
  int from = HourValue(fromHour);
  int to = HourValue(toHour);
  if (to < from) {
    to += 24;
    if (hour < from) hour += 24;
  }
  return from <= hour && hour < to;
}

int32_t CpuLoadPercent(uint64_t idleDelta, uint64_t kernelDelta, uint64_t userDelta) {
  uint64_t total = kernelDelta + userDelta;
  if (total == 0) return 0;
  // Kernel time includes idle time, so idle never exceeds total in consistent readings; a reading
  // that says otherwise counts as idle rather than wrapping round.
  if (idleDelta > total) return 0;
  return static_cast<int32_t>((total - idleDelta) * 100 / total);
}

std::string ServiceStatusLine(int32_t channels, int32_t active, int64_t printed, std::size_t held,
                              std::size_t failed) {
  return std::to_string(channels) + (channels == 1 ? " channel (" : " channels (") +
         std::to_string(active) + " active), " + std::to_string(printed) + " printed, " +
         std::to_string(held) + " held until printed, " + std::to_string(failed) + " failed";
}
