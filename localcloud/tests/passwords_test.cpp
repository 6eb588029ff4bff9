/*
 * Exercises the two ways to replace a password: a reset with a code issued outside the HTTP
 * interface, and a change by a signed-in user who knows the current one. A reset is requested over
 * HTTP, but the code is issued against the server's data folder while the server runs, and is then
 * sent back over HTTP. Both ways must end the existing sessions and leave only the new password
 * working. Every test starts with one registered account whose password is secret1 and whose
 * session is in token.
 */
#include <gtest/gtest.h>

#include "cloud_server.hpp"

namespace zelk::localcloud::testing {
namespace {

class PasswordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    token = register_account(server, "13800138000", "secret1");
    ASSERT_FALSE(token.empty());
  }

  // The account is fixed and the new password has a default, so a test states only the code it is
  // trying.
  httplib::Result complete(const std::string& code, const std::string& password = "newpass1") {
    return server.post_json("/api/auth/password/reset/complete",
                            {{"account", "13800138000"}, {"code", code}, {"newPassword", password}});
  }

  // Shared with the commands that issue codes, and declared first so that it outlives the server.
  TempFolder data;
  CloudServer server{data.path()};
  std::string token;
};

// A code of the right shape that is certain to differ: the fallback is needed only when the real
// code happens to be all zeros.
std::string wrong_code_for(const std::string& code) { return code == "00000000" ? "11111111" : "00000000"; }

TEST_F(PasswordsTest, ResetRequestAnswersKnownAndUnknownAccountsAlike) {
  const auto known = server.post_json("/api/auth/password/reset/request", {{"account", "13800138000"}});
  const auto unknown = server.post_json("/api/auth/password/reset/request", {{"account", "13900139000"}});
  ASSERT_TRUE(known && unknown);
  EXPECT_EQ(known->status, 200);
  EXPECT_EQ(unknown->status, known->status);
  // Equal bodies matter as much as equal statuses, since any difference would tell a caller which
  // accounts exist.
  EXPECT_EQ(unknown->body, known->body);
  // A malformed account may be refused openly, because that says nothing about who is registered.
  EXPECT_EQ(body_of(server.post_json("/api/auth/password/reset/request", {{"account", "123"}}))["error"],
            "account_must_be_phone_or_email");
}

TEST_F(PasswordsTest, AdministratorCodeResetsThePasswordAndEndsEverySession) {
  ASSERT_EQ(server.post_json("/api/auth/password/reset/request", {{"account", "13800138000"}})->status, 200);
  // No code issued yet.
  EXPECT_EQ(body_of(complete("12345678"))["error"], "invalid_or_expired_reset_code");

  const std::string code = issue_reset_code(data.path(), "13800138000");
  ASSERT_EQ(code.size(), 8u);
  // Neither this refusal nor the wrong code after it uses up the real code, which still works in
  // the next call.
  EXPECT_EQ(body_of(complete(code, "12345"))["error"], "password_too_short");
  EXPECT_EQ(body_of(complete(wrong_code_for(code)))["error"], "invalid_or_expired_reset_code");
  const auto done = complete(code);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, 200);
  EXPECT_TRUE(body_of(done).is_object());

  // The token dates from before the reset, so its session must have ended with the old password.
  EXPECT_EQ(body_of(server.get("/api/auth/me", token))["error"], "unauthorized");
  EXPECT_TRUE(login(server, "13800138000", "secret1").empty());
  EXPECT_FALSE(login(server, "13800138000", "newpass1").empty());
  // A code works once.
  EXPECT_EQ(body_of(complete(code, "another1"))["error"], "invalid_or_expired_reset_code");
}

TEST_F(PasswordsTest, FiveWrongCodesLockUntilANewCodeIsIssued) {
  const std::string code = issue_reset_code(data.path(), "13800138000");
  ASSERT_EQ(code.size(), 8u);
  // The first four failures look like any wrong code; only the fifth reports the lock.
  for (int attempt = 1; attempt <= 4; ++attempt) {
    EXPECT_EQ(body_of(complete(wrong_code_for(code)))["error"], "invalid_or_expired_reset_code") << attempt;
  }
  const auto fifth = complete(wrong_code_for(code));
  EXPECT_EQ(fifth->status, 429);
  EXPECT_EQ(body_of(fifth)["error"], "reset_code_locked");
  // Even the right code is refused now, and the password is unchanged.
  EXPECT_EQ(body_of(complete(code))["error"], "reset_code_locked");
  // The lock covers the reset code only: signing in with the old password goes on working.
  EXPECT_FALSE(login(server, "13800138000", "secret1").empty());

  // Issuing again replaces the locked code and starts a new count, so no waiting is needed.
  const std::string fresh = issue_reset_code(data.path(), "13800138000");
  ASSERT_EQ(fresh.size(), 8u);
  EXPECT_EQ(complete(fresh)->status, 200);
}

TEST_F(PasswordsTest, ResetCodeCommandRefusesUnknownAccounts) {
  // The unknown account must give a failing exit status and no output, so no code is ever shown
  // for it. The second call leaves the account out entirely.
  const auto [status, output] = run_command({"reset-code", "--account", "13900139000", "--data", data.path().string()});
  EXPECT_NE(status, 0);
  EXPECT_TRUE(output.empty());
  EXPECT_NE(run_command({"reset-code", "--data", data.path().string()}).first, 0);
}

TEST_F(PasswordsTest, ChangeEndsEverySessionAndKeepsOnlyTheNewPassword) {
  // A second session beside the one from SetUp. The change is made with the first, and both must
  // end, including the one that asked for it.
  const std::string second = login(server, "13800138000", "secret1");
  const auto changed = server.post_json("/api/auth/password/change",
                                        {{"currentPassword", "secret1"}, {"newPassword", "secret2"}}, token);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(server.get("/api/auth/me", token)->status, 401);
  EXPECT_EQ(server.get("/api/auth/me", second)->status, 401);
  EXPECT_TRUE(login(server, "13800138000", "secret1").empty());
  EXPECT_FALSE(login(server, "13800138000", "secret2").empty());
}

}  // namespace
}  // namespace zelk::localcloud::testing
