#pragma once
// Runs a cleanup when the scope it guards is left, by return or by exception, unless it was
// released first (the work it would undo has become permanent).
#include <utility>

namespace platform {

template <class F>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(F cleanup) : cleanup_(std::move(cleanup)) {}
  ~ScopeExit() {
    if (armed_) cleanup_();
  }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

  void Release() { armed_ = false; }

 private:
  F cleanup_;
  bool armed_ = true;
};

}  // namespace platform
