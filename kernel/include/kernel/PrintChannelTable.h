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

  // Removes record index of the first count records: the later ones move down by one place and
  // the place freed at count - 1 becomes zero-filled. False, changing nothing, when index is not
  // below count or count exceeds the table.
  bool Remove(std::size_t index, std::size_t count) {
    if (index >= count || count > records_.size()) return false;
    for (std::size_t i = index; i + 1 < count; ++i) records_[i] = records_[i + 1];
    records_[count - 1] = PrintChannel::Zero();
    return true;
  }

  // Bounds-checked access.
  PrintChannel& operator[](std::size_t index) { return records_.at(index); }
  const PrintChannel& operator[](std::size_t index) const { return records_.at(index); }

 private:
  std::vector<PrintChannel> records_;
};
