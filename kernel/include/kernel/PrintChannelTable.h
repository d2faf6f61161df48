#pragma once
// The kernel's channels. The table always has room for one record more than the channels it
// holds, so that a channel being appended has its place; every record starts zero-filled.
#include <cstddef>
#include <vector>

#include "kernel/PrintChannel.h"

class PrintChannelTable {
 public:
  PrintChannelTable() { Reset(0); }

  // Replaces the table by count + 1 zero-filled records (at least one).
  void Reset(int count) {
    std::size_t n = count > 0 ? static_cast<std::size_t>(count) + 1 : 1;
    records_.assign(n, PrintChannel::Zero());
  }
  // Grows the table, keeping its records, until it holds count + 1 records.
  void EnsureRoomFor(int count) {
    std::size_t n = count > 0 ? static_cast<std::size_t>(count) + 1 : 1;
    if (records_.size() < n) records_.resize(n, PrintChannel::Zero());
  }
  std::size_t Capacity() const { return records_.size(); }

  // Bounds-checked access.
  PrintChannel& operator[](std::size_t index) { return records_.at(index); }
  const PrintChannel& operator[](std::size_t index) const { return records_.at(index); }
  PrintChannel* Data() { return records_.data(); }

 private:
  std::vector<PrintChannel> records_;
};
