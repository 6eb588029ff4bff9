/*
 * Keeps a sliding log of granted reloads and refuses another while the log is full.
 */
#include "crash_reloads.hpp"

namespace zelk {

bool CrashReloads::crashed(Clock::time_point now) {
  while (!reloads_.empty() && now - reloads_.front() >= kWindow) reloads_.pop_front();
  // A refused crash is not recorded, so it does not prolong the wait: after reloads at 0, 10 and
  // 20 s, a crash at 30 s is refused and one at 60 s is granted.
  if (reloads_.size() >= kReloadsPerWindow) return false;
  reloads_.push_back(now);
  return true;
}

}  // namespace zelk
