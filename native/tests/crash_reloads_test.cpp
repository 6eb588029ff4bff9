/*
 * Feeds made-up crash times to CrashReloads and checks which crashes it answers with a reload: up
 * to three within a sliding minute, then none until an old one drops out or reset is called. The
 * caller passes the time in, so no test has to wait.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host/crash_reloads.hpp"

namespace zelk {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct CrashRun {
  std::string name;
  std::vector<milliseconds> at;  // crash times after the start
  std::vector<bool> reloaded;
};

class CrashReloadsRun : public testing::TestWithParam<CrashRun> {};

// One object sees the whole run in order, since each decision depends on the reloads granted
// before it.
TEST_P(CrashReloadsRun, ReloadsThreeCrashesInAnyMinute) {
  const CrashRun& run = GetParam();
  CrashReloads reloads;
  const auto start = CrashReloads::Clock::time_point{} + std::chrono::hours(1);
  std::vector<bool> decided;
  for (milliseconds at : run.at) decided.push_back(reloads.crashed(start + at));
  EXPECT_EQ(decided, run.reloaded);
}

// In the third run the crash at 60 s is reloaded because the one at 0 s has just left the window,
// leaving 20 and 40. At 61 s the window holds 20, 40 and 60, so that crash is refused.
INSTANTIATE_TEST_SUITE_P(
    Crashes, CrashReloadsRun,
    testing::Values(
        CrashRun{"FourInQuickSuccession", {milliseconds(0), milliseconds(50), milliseconds(100), milliseconds(150)},
                 {true, true, true, false}},
        // A refused crash is no reload: it does not push the window on.
        CrashRun{"StaysStoppedWhileTheWindowIsFull",
                 {seconds(0), seconds(1), seconds(2), seconds(3), seconds(59)},
                 {true, true, true, false, false}},
        CrashRun{"TheOldestLeavesTheWindowAfterAMinute",
                 {seconds(0), seconds(20), seconds(40), seconds(60), seconds(61)},
                 {true, true, true, true, false}},
        CrashRun{"SpreadOutCrashesAreAlwaysReloaded",
                 {seconds(0), seconds(30), seconds(61), seconds(92), seconds(123), seconds(154)},
                 {true, true, true, true, true, true}}),
    [](const testing::TestParamInfo<CrashRun>& run_info) { return run_info.param.name; });

TEST(CrashReloads, TryingAgainStartsAFreshCount) {
  CrashReloads reloads;
  const auto now = CrashReloads::Clock::time_point{} + std::chrono::hours(1);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(reloads.crashed(now));
  // The same instant is used throughout, so only reset can explain the reload that follows.
  ASSERT_FALSE(reloads.crashed(now));
  reloads.reset();
  EXPECT_TRUE(reloads.crashed(now));
}

}  // namespace
}  // namespace zelk
