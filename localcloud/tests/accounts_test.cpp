/*
 * Runs a local cloud server and checks its account and star routes over HTTP: registration, login,
 * token-guarded reads, the star ledger and the answers to refused requests. Fixture tests get a
 * server and data folder of their own, so accounts and balances do not carry over from one test to
 * the next. Most register an account first and pass the returned token to later requests. Where a
 * test needs a disabled user or another balance, it sets that through the `/__test__/` routes. The
 * development session is tested on a separate server started with `--dev`.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "cloud_server.hpp"

namespace zelk::localcloud::testing {
namespace {

class AccountsTest : public ::testing::Test {
 protected:
  // Declared before the server: members are built in this order and destroyed in reverse, so the
  // folder is there before the server starts and outlasts it.
  TempFolder data;
  // The 250 stars are the opening balance that the balance and ledger checks below count from.
  CloudServer server{data.path(), {"--test-controls", "--starting-stars", "250"}};
};

TEST_F(AccountsTest, RegisterLoginMeBalanceAndTransactions) {
  // The spaces around the number are deliberate: the account must come back trimmed, and the login
  // below uses the trimmed form.
  const auto registered =
      server.post_json("/api/auth/register", {{"account", " 13800138000 "}, {"password", "secret1"}});
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered->status, 200);
  const auto session = body_of(registered);
  ASSERT_TRUE(session["token"].is_string());
  EXPECT_EQ(session["user"]["account"], "13800138000");
  EXPECT_EQ(session["user"]["phone"], "13800138000");
  EXPECT_TRUE(session["user"]["id"].is_string());
  EXPECT_EQ(session["starBalance"], 250);

  const std::string token = login(server, "13800138000", "secret1");
  ASSERT_FALSE(token.empty());
  // A login issues a token of its own rather than handing back the one from registration.
  EXPECT_NE(token, session["token"]);

  const auto me = body_of(server.get("/api/auth/me", token));
  EXPECT_EQ(me["user"], session["user"]);
  EXPECT_EQ(me["starBalance"], 250);
  EXPECT_FALSE(me.contains("token"));

  // Compares the whole object, so an extra field in the balance answer fails too.
  EXPECT_EQ(body_of(server.get("/api/stars/balance", token)), json({{"starBalance", 250}}));

  const auto items = body_of(server.get("/api/stars/transactions?limit=100", token))["items"];
  // Stops the test on a wrong count, because items[0] is read next. The starting stars are
  // themselves a ledger entry: 0 + 250 gives a balanceAfter of 250.
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["type"], "grant");
  EXPECT_EQ(items[0]["stars"], 250);
  EXPECT_EQ(items[0]["balanceAfter"], 250);
  EXPECT_TRUE(items[0]["id"].is_string());
  EXPECT_TRUE(items[0]["createdAt"].get<std::string>().ends_with("Z"));
}

TEST_F(AccountsTest, EmailAccountsCompareWithoutCaseAndKeepTheirSpelling) {
  ASSERT_FALSE(register_account(server, "Foo@Example.com").empty());
  // The password is the one register_account must have used, since the test passes only the
  // account name to it.
  const std::string token = login(server, "foo@EXAMPLE.com", "secret1");
  ASSERT_FALSE(token.empty());
  const auto me = body_of(server.get("/api/auth/me", token));
  EXPECT_EQ(me["user"]["account"], "Foo@Example.com");
  // An email account has no phone field at all, unlike the account registered with a number above.
  EXPECT_FALSE(me["user"].contains("phone"));
  // A spelling that differs only in case counts as the same account, so this is a duplicate and
  // not a second user.
  const auto again = server.post_json("/api/auth/register", {{"account", "FOO@example.COM"}, {"password", "secret1"}});
  EXPECT_EQ(again->status, 409);
  EXPECT_EQ(body_of(again)["error"], "account_exists");
}

TEST_F(AccountsTest, EveryRefusalIsAJsonErrorWithItsCode) {
  ASSERT_FALSE(register_account(server, "user@example.com").empty());
  const std::string token = login(server, "user@example.com", "secret1");
  ASSERT_FALSE(token.empty());
  // One request and the refusal it must get. An empty token sends no Authorization header, and the
  // body is used only for POST.
  struct Case {
    std::string name;
    std::string method;
    std::string path;
    std::string body;
    std::string token;
    int status;
    std::string code;
  };
  // A wrong password and an unknown account share one status and code, so the answer does not tell
  // which accounts exist. The oversized body is 2,097,152 spaces, which is not valid JSON either;
  // 413 shows that the size limit wins over the syntax error. A known path with the wrong method
  // is a plain 404, and so is the dev session, because the fixture does not pass `--dev`.
  const std::vector<Case> cases = {
      {"wrong password", "POST", "/api/auth/login", R"({"account":"user@example.com","password":"wrong12"})", "", 401,
       "invalid_credentials"},
      {"unknown account", "POST", "/api/auth/login", R"({"account":"nobody@example.com","password":"secret1"})", "",
       401, "invalid_credentials"},
      {"existing account", "POST", "/api/auth/register", R"({"account":"user@example.com","password":"secret1"})", "",
       409, "account_exists"},
      {"five digits", "POST", "/api/auth/register", R"({"account":"12345","password":"secret1"})", "", 400,
       "account_must_be_phone_or_email"},
      {"at sign without dot", "POST", "/api/auth/register", R"({"account":"a@b","password":"secret1"})", "", 400,
       "account_must_be_phone_or_email"},
      {"short password", "POST", "/api/auth/register", R"({"account":"new@example.com","password":"12345"})", "", 400,
       "password_too_short"},
      {"same password", "POST", "/api/auth/password/change", R"({"currentPassword":"secret1","newPassword":"secret1"})",
       token, 400, "password_must_change"},
      {"wrong current password", "POST", "/api/auth/password/change",
       R"({"currentPassword":"wrong12","newPassword":"secret2"})", token, 400, "invalid_current_password"},
      {"change without token", "POST", "/api/auth/password/change",
       R"({"currentPassword":"secret1","newPassword":"secret2"})", "", 401, "unauthorized"},
      {"me without token", "GET", "/api/auth/me", "", "", 401, "unauthorized"},
      {"me with unknown token", "GET", "/api/auth/me", "", "deadbeef", 401, "unauthorized"},
      {"balance without token", "GET", "/api/stars/balance", "", "", 401, "unauthorized"},
      {"transactions without token", "GET", "/api/stars/transactions?limit=5", "", "", 401, "unauthorized"},
      {"non-numeric limit", "GET", "/api/stars/transactions?limit=abc", "", token, 400, "invalid_request"},
      {"malformed json", "POST", "/api/auth/login", "{\"account\":", "", 400, "invalid_json"},
      {"json list", "POST", "/api/auth/login", "[]", "", 400, "invalid_request"},
      {"number as account", "POST", "/api/auth/login", R"({"account":13800138000,"password":"secret1"})", "", 400,
       "invalid_request"},
      {"missing password", "POST", "/api/auth/register", R"({"account":"x@example.com"})", "", 400, "invalid_request"},
      {"oversized json", "POST", "/api/auth/login", std::string(2 * 1024 * 1024, ' '), "", 413, "payload_too_large"},
      {"unknown path", "GET", "/api/unknown", "", "", 404, "not_found"},
      {"wrong method", "GET", "/api/auth/login", "", "", 404, "not_found"},
      {"dev session off", "GET", "/api/auth/dev-session", "", "", 404, "not_found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Headers headers;
    if (!c.token.empty()) headers.emplace("Authorization", "Bearer " + c.token);
    // A client for each case, so a connection that the server closes after one refusal cannot
    // disturb the next.
    auto client = server.client();
    const auto res =
        c.method == "GET" ? client.Get(c.path, headers) : client.Post(c.path, headers, c.body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    const auto body = body_of(res);
    // The field lookups below need an object; on failure the raw body is printed instead.
    ASSERT_TRUE(body.is_object()) << res->body;
    EXPECT_EQ(body["error"], c.code);
    EXPECT_TRUE(body["message"].is_string());
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
  }
  // Refusals change nothing: the first password still works.
  EXPECT_FALSE(login(server, "user@example.com", "secret1").empty());
}

TEST_F(AccountsTest, DisabledUserIsRefusedEverywhere) {
  const std::string token = register_account(server, "user@example.com");
  ASSERT_FALSE(token.empty());
  // The token was issued before the account is disabled, so the reads below test a session that
  // already exists.
  ASSERT_EQ(server.post_json("/__test__/users/disabled", {{"account", "user@example.com"}, {"disabled", true}})->status,
            200);
  // Covers both ways in: a token already held, and a new login with the right password.
  std::vector<httplib::Result> answers;
  answers.push_back(server.get("/api/auth/me", token));
  answers.push_back(server.get("/api/stars/balance", token));
  answers.push_back(server.post_json("/api/auth/login", {{"account", "user@example.com"}, {"password", "secret1"}}));
  for (const auto& res : answers) {
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    EXPECT_EQ(body_of(res)["error"], "user_disabled");
  }
  // A wrong password still reads as wrong credentials, not as a hint that the account exists.
  EXPECT_EQ(
      body_of(server.post_json("/api/auth/login", {{"account", "user@example.com"}, {"password", "wrong12"}}))["error"],
      "invalid_credentials");
  // The old token works again once the account is enabled, so disabling blocks a session without
  // ending it.
  server.post_json("/__test__/users/disabled", {{"account", "user@example.com"}, {"disabled", false}});
  EXPECT_EQ(server.get("/api/auth/me", token)->status, 200);
}

TEST_F(AccountsTest, ConcurrentRegistrationsOfOneAccountHaveExactlyOneWinner) {
  constexpr int kRacers = 8;
  std::atomic<int> created{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> racers;
  for (int i = 0; i < kRacers; ++i) {
    // The index is copied because the loop changes it while threads run. The rest is captured by
    // reference, which holds because every thread is joined before those variables go away.
    racers.emplace_back([&, i] {
      // Each racer sends its own password, so the login loop below can find out whose registration
      // was stored.
      const auto res = server.post_json("/api/auth/register",
                                        {{"account", "Race@Example.com"}, {"password", "secret" + std::to_string(i)}});
      // A request that got no answer raises neither counter, so the totals of 1 and 7 below also
      // show that all eight were answered.
      if (res && res->status == 200) ++created;
      if (res && res->status == 409 && body_of(res)["error"] == "account_exists") ++refused;
    });
  }
  for (auto& racer : racers) racer.join();
  EXPECT_EQ(created.load(), 1);
  EXPECT_EQ(refused.load(), kRacers - 1);
  // One account with one grant, whichever password won.
  std::string token;
  // Stops at the first password that logs in. At most one can, since only the winner's was stored.
  for (int i = 0; i < kRacers && token.empty(); ++i)
    token = login(server, "race@example.com", "secret" + std::to_string(i));
  ASSERT_FALSE(token.empty());
  // A second entry would mean that a losing registration still granted its stars.
  EXPECT_EQ(body_of(server.get("/api/stars/transactions", token))["items"].size(), 1u);
}

TEST_F(AccountsTest, TransactionsAreNewestFirstAndLimitIsClamped) {
  const std::string token = register_account(server, "user@example.com");
  // Each call sets the balance outright, and the ledger records the difference: from 250 to 300 is
  // +50, to 120 is -180, to 500 is +380.
  for (int balance : {300, 120, 500}) {
    ASSERT_EQ(
        server.post_json("/__test__/balance", {{"account", "user@example.com"}, {"starBalance", balance}})->status,
        200);
  }
  // A limit far above the number of entries is accepted and returns all four: the grant and three
  // adjustments.
  const auto all = body_of(server.get("/api/stars/transactions?limit=500", token))["items"];
  ASSERT_EQ(all.size(), 4u);
  // Pairs of stars and balanceAfter, newest first. Each balance is the one in the row after it
  // plus its own stars, as in 120 + 380 = 500.
  const std::vector<std::pair<int, int>> expected = {{380, 500}, {-180, 120}, {50, 300}, {250, 250}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(all[i]["stars"], expected[i].first) << i;
    EXPECT_EQ(all[i]["balanceAfter"], expected[i].second) << i;
  }
  EXPECT_EQ(all[0]["type"], "adjust");
  // A limit of 0 is raised to 1 rather than refused or answered with an empty list.
  EXPECT_EQ(body_of(server.get("/api/stars/transactions?limit=0", token))["items"].size(), 1u);
  // A fraction is cut, not rounded: 2.9 gives two entries, not three.
  EXPECT_EQ(body_of(server.get("/api/stars/transactions?limit=2.9", token))["items"].size(), 2u);
  EXPECT_EQ(body_of(server.get("/api/stars/balance", token))["starBalance"], 500);
}

// Builds its own server because the fixture does not pass `--dev`. No starting stars are given
// here, so the 1000 checked below does not come from an option.
TEST(DevSession, AnswersOneDevelopmentUserOnlyWithTheDevFlag) {
  TempFolder data;
  CloudServer server(data.path(), {"--dev"});
  const auto first = body_of(server.get("/api/auth/dev-session"));
  // Asking twice gives a new token each time but the same user, so repeated calls do not pile up
  // accounts.
  const auto second = body_of(server.get("/api/auth/dev-session"));
  ASSERT_TRUE(first["token"].is_string());
  EXPECT_NE(first["token"], second["token"]);
  EXPECT_EQ(first["user"], second["user"]);
  EXPECT_EQ(first["starBalance"], 1000);
  EXPECT_EQ(server.get("/api/auth/me", first["token"].get<std::string>())->status, 200);
  // The development user has no password to log in with.
  const auto account = first["user"]["account"].get<std::string>();
  // The empty password matters most here: an account without a password must not accept an empty
  // one as a match.
  for (const std::string password : {"", "secret1"}) {
    EXPECT_EQ(server.post_json("/api/auth/login", {{"account", account}, {"password", password}})->status, 401);
  }
}

}  // namespace
}  // namespace zelk::localcloud::testing
