/*
 * Keeps one printer list for the lookups of a job while at least one sharing is open, counting
 * sharings under a mutex. Begin raises the count and hands out a ListSharing; destroying that
 * sharing lowers the count again, and when the count reaches zero the kept list is dropped. Get
 * returns the kept names only for the same server and only within kSharedLookupMaxAgeMs of Put.
 * MatchPrinterName picks a name regardless of ASCII letter case.
 */
#include "spooler/SpoolerSharedList.h"

#include <algorithm>

namespace platform::spooler {

class ListSharing final : public LookupSharing {
 public:
  // Holding the shared_ptr keeps the list alive until End has run, even after every other owner
  // lets go.
  explicit ListSharing(std::shared_ptr<SharedPrinterList> list) : list_(std::move(list)) {}
  ~ListSharing() override { list_->End(); }
  ListSharing(const ListSharing&) = delete;
  ListSharing& operator=(const ListSharing&) = delete;

 private:
  std::shared_ptr<SharedPrinterList> list_;
};

std::unique_ptr<LookupSharing> SharedPrinterList::Begin() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++sharings_;
  // shared_from_this needs the list itself to be owned by a std::shared_ptr.
  return std::make_unique<ListSharing>(shared_from_this());
}

void SharedPrinterList::End() {
  std::lock_guard<std::mutex> lock(mutex_);
  // The list never outlives the last sharing: the next job asks afresh.
  if (--sharings_ == 0) kept_.reset();
}

bool SharedPrinterList::Sharing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sharings_ > 0;
}

std::optional<std::vector<std::string>> SharedPrinterList::Get(const Server& server) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sharings_ == 0 || !kept_ || !(kept_->server == server)) return std::nullopt;
  if (std::chrono::steady_clock::now() - kept_->at >
      std::chrono::milliseconds(kSharedLookupMaxAgeMs))
    return std::nullopt;
  return kept_->names;
}

void SharedPrinterList::Put(const Server& server, const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Without an open sharing nothing is stored, so a Put outside Begin is dropped.
  if (sharings_ > 0) kept_ = Kept{server, names, std::chrono::steady_clock::now()};
}

void SharedPrinterList::Forget() {
  std::lock_guard<std::mutex> lock(mutex_);
  kept_.reset();
}

std::string MatchPrinterName(const std::vector<std::string>& names, const std::string& name) {
  // Only A to Z are folded, so "Office" matches "office", but bytes outside ASCII must match
  // exactly.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  auto same = [&](const std::string& candidate) {
    return candidate.size() == name.size() &&
           std::equal(candidate.begin(), candidate.end(), name.begin(),
                      [&](char a, char b) { return lower(a) == lower(b); });
  };
  auto found = std::find_if(names.begin(), names.end(), same);
  // The first match in list order wins.
  return found == names.end() ? std::string() : *found;
}

}  // namespace platform::spooler
