#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace zelk {

// Whether a page whose process died is loaded again. A page that crashes as it loads would
// otherwise be reloaded without end: within any minute three crashes are reloaded, the next one is
// not, until `reset` (the user asks to try again).
class CrashReloads {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kReloadsPerWindow = 3;
  static constexpr Clock::duration kWindow = std::chrono::minutes(1);

  // Records a crash at `now`; true when the page is to be loaded again.
  bool crashed(Clock::time_point now);
  void reset() { reloads_.clear(); }

 private:
  std::deque<Clock::time_point> reloads_;  // the reloads of the last window, oldest first
};

}  // namespace zelk
