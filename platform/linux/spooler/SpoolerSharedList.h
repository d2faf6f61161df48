#pragma once
// The printer list that the lookups of one job share (Linux side of Spooler::ShareLookups).
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "spooler/SpoolerConnection.h"

namespace platform::spooler {

class SharedPrinterList : public std::enable_shared_from_this<SharedPrinterList> {
 public:
  // Lookups share the list while the returned object lives (sharings may nest or overlap).
  std::unique_ptr<LookupSharing> Begin();
  bool Sharing() const;
  // The list kept for `server` while lookups are shared and it is young enough.
  std::optional<std::vector<std::string>> Get(const Server& server) const;
  // Keeps a list the server has just given, while lookups are shared.
  void Put(const Server& server, const std::vector<std::string>& names);
  // Drops the kept list: a printer in it turned out missing.
  void Forget();

 private:
  friend class ListSharing;
  void End();

  struct Kept {
    Server server;
    std::vector<std::string> names;
    std::chrono::steady_clock::time_point at;
  };
  mutable std::mutex mutex_;
  int sharings_ = 0;
  std::optional<Kept> kept_;
};

// The name in `names` that the spooler takes for `name` (the lookup ignores the letter case of
// ASCII letters, as cupsd's does); empty when none.
std::string MatchPrinterName(const std::vector<std::string>& names, const std::string& name);

}  // namespace platform::spooler
