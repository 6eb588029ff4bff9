#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accounts/account_store.hpp"
#include "accounts/credentials.hpp"
#include "cloud_server.hpp"
#include "storage/database.hpp"

namespace zelk::localcloud::testing {
namespace {

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(store.register_account("known@zelk.test", "secret1"));
    ASSERT_TRUE(store.register_account("other@zelk.test", "secret2"));
  }

  // The delays the store asked for during `run`.
  template <typename Run>
  std::vector<std::int64_t> waits_during(Run run) {
    waits.clear();
    run();
    return waits;
  }

  TempFolder data;
  Database database{data.path() / "accounts.sqlite3"};
  std::vector<std::int64_t> waits;
  AccountStore store{database, 100, [this](std::int64_t ms) { waits.push_back(ms); }};
};

// Timing would tell which accounts exist if only known ones paid for the slow hash.
TEST_F(LoginTest, KnownAndUnknownAccountsCostOneSlowHashEach) {
  const std::vector<std::pair<std::string, std::string>> attempts = {
      {"known@zelk.test", "wrong-password"},
      {"nobody@zelk.test", "wrong-password"},
      {"13900000000", "secret1"},
      {"known@zelk.test", "secret1"},
  };
  for (const auto& [account, password] : attempts) {
    SCOPED_TRACE(account + " " + password);
    const auto before = secret_derivation_count();
    const auto outcome = store.login(account, password);
    EXPECT_EQ(static_cast<bool>(outcome), account == "known@zelk.test" && password == "secret1");
    if (!outcome) {
      EXPECT_EQ(outcome.error().code, "invalid_credentials");
    }
    EXPECT_EQ(secret_derivation_count() - before, 1u);
  }
}

TEST_F(LoginTest, FailuresOfOneAccountAreAnsweredEverLaterUntilASuccess) {
  const auto fail = [this](const std::string& account) { EXPECT_FALSE(store.login(account, "wrong-password")); };
  const auto fail_times = [&](const std::string& account, int times) {
    return waits_during([&] {
      for (int i = 0; i < times; ++i) fail(account);
    });
  };
  const std::vector<std::int64_t> growing = {250, 500, 1000, 2000, 4000, 8000, 8000};
  EXPECT_EQ(fail_times("known@zelk.test", kFreeLoginFailures + 7), growing);
  // Another account and an unknown one keep counts of their own, and pay the same way.
  EXPECT_EQ(fail_times("other@zelk.test", kFreeLoginFailures + 1), std::vector<std::int64_t>{250});
  EXPECT_EQ(fail_times("nobody@zelk.test", kFreeLoginFailures + 2), (std::vector<std::int64_t>{250, 500}));
  // A success clears the count; the right password is never delayed.
  EXPECT_TRUE(waits_during([&] { EXPECT_TRUE(store.login("known@zelk.test", "secret1")); }).empty());
  EXPECT_EQ(fail_times("known@zelk.test", kFreeLoginFailures + 1), std::vector<std::int64_t>{250});
}

}  // namespace
}  // namespace zelk::localcloud::testing
