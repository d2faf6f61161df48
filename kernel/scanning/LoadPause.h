#pragma once
// Tells when scanning has been held back by the CPU load limit for a while, and when it goes on
// again, so that a pause is never silent: one line each, not one per skipped pass.
#include <chrono>

class LoadPause {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::minutes kTellAfter{1};

  enum class Change { None, HeldBack, Resumed };

  // Takes one pass's decision: `skipped` when the load held it back. HeldBack once the passes
  // have been held back for kTellAfter; Resumed at the first pass after that.
  Change Observe(bool skipped, Clock::time_point now) {
    if (skipped) {
      if (!holding_) {
        holding_ = true;
        since_ = now;
      }
      if (!told_ && now - since_ >= kTellAfter) {
        told_ = true;
        return Change::HeldBack;
      }
      return Change::None;
    }
    const bool wasTold = told_;
    holding_ = false;
    told_ = false;
    return wasTold ? Change::Resumed : Change::None;
  }

 private:
  bool holding_ = false;  // the passes are being held back, since since_
  Clock::time_point since_{};
  bool told_ = false;
};
