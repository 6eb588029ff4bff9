/*
 * Checks the server's HTTP surface: origin rules, reason phrases, the listen queue, the
 * test-control paths, restarts and a locked database. Each test starts a real server on a fresh
 * folder and looks at answers from outside. Fault rules are posted first and then shape later
 * requests to matching paths until they are used up or deleted. The tests near the end reach past
 * HTTP, by restarting on the same folder or by locking the database file directly.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "cloud_server.hpp"

namespace zelk::localcloud::testing {
namespace {

TEST(Cors, PreflightAllowsTheAppOriginsAndTheirHeaders) {
  TempFolder data;
  CloudServer server(data.path());
  for (const std::string origin : {"zelk://localhost", "http://127.0.0.1:5175"}) {
    SCOPED_TRACE(origin);
    const auto res = server.client().Options(
        "/api/beta/assets", {{"Origin", origin},
                             {"Access-Control-Request-Method", "POST"},
                             {"Access-Control-Request-Headers",
                              "authorization, content-type, x-zelk-request-id, X-Zelk-File-Name, x-zelk-project-id, "
                              "idempotency-key, x-other"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 204);
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), origin);
    EXPECT_NE(res->get_header_value("Access-Control-Allow-Methods").find("POST"), std::string::npos);
    const std::string allowed = res->get_header_value("Access-Control-Allow-Headers");
    // The search is case-sensitive, and the request asked for authorization in lower case. Finding
    // Authorization shows that the server lists its own spelling and does not echo the request.
    for (const std::string name : {"Authorization", "Content-Type", "Idempotency-Key", "x-zelk-request-id",
                                   "X-Zelk-File-Name", "x-zelk-project-id"}) {
      EXPECT_NE(allowed.find(name), std::string::npos) << name;
    }
    // A header the server does not know is left out while the preflight still succeeds. The
    // browser then blocks a request that uses it.
    EXPECT_EQ(allowed.find("x-other"), std::string::npos);
  }

  const auto foreign = server.client().Options(
      "/api/auth/me", {{"Origin", "https://evil.example"}, {"Access-Control-Request-Method", "GET"}});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  // Without this header a browser refuses the real request, whatever the status says.
  EXPECT_FALSE(foreign->has_header("Access-Control-Allow-Origin"));
  EXPECT_EQ(body_of(foreign)["error"], "origin_not_allowed");
}

TEST(Cors, AnswersToTheAppOriginExposeTheRetryHeader) {
  TempFolder data;
  CloudServer server(data.path());
  const auto allowed = server.client().Get("/api/auth/me", {{"Origin", "zelk://localhost"}});
  ASSERT_TRUE(allowed);
  // Even an error answer needs the origin headers, or the page could not read the 401 and would
  // see a plain network failure.
  EXPECT_EQ(allowed->status, 401);
  EXPECT_EQ(allowed->get_header_value("Access-Control-Allow-Origin"), "zelk://localhost");
  // Browsers hide response headers outside a small standard set from scripts unless they are
  // listed here.
  EXPECT_EQ(allowed->get_header_value("Access-Control-Expose-Headers"), "x-zelk-retry-after-ms");
  // Unlike the preflight, a plain request from a foreign origin is checked only for lacking the
  // header that would let a page read it.
  const auto foreign = server.client().Get("/api/auth/me", {{"Origin", "https://evil.example"}});
  EXPECT_FALSE(foreign->has_header("Access-Control-Allow-Origin"));
}

TEST(Http, AnswersCarryRealReasonPhrases) {
  TempFolder data;
  CloudServer server(data.path());
  std::vector<std::pair<httplib::Result, std::string>> cases;
  cases.emplace_back(server.get("/nowhere"), "Not Found");
  cases.emplace_back(server.get("/api/auth/me"), "Unauthorized");
  // The account "1" is not acceptable, which gives a 400 without any further setup.
  cases.emplace_back(server.post_json("/api/auth/register", {{"account", "1"}, {"password", "secret1"}}),
                     "Bad Request");
  for (const auto& [res, reason] : cases) {
    ASSERT_TRUE(res);
    EXPECT_EQ(res->reason, reason);
  }
}

// For a listening socket `ss` reports the queue size it was given in its Send-Q column.
TEST(Http, TheListenQueueTakesABurstOfConnections) {
  TempFolder data;
  CloudServer server(data.path());
  // The flags leave out the heading and list only listening TCP sockets with numeric ports, so the
  // output starts with the one matching row.
  const auto [status, output] =
      run_program_output({"ss", "-Hltn", "sport = :" + std::to_string(server.port())});
  ASSERT_EQ(status, 0) << output;
  std::istringstream line(output);
  std::string state;
  long received = 0;
  long queue = 0;
  // A row starting "LISTEN 0 128" gives 0 for received and 128 for queue. Linux caps the queue at
  // its somaxconn setting, so the host must allow at least 128 too.
  ASSERT_TRUE(line >> state >> received >> queue) << output;
  EXPECT_GE(queue, 128) << output;
}

// Starts a server with the test controls on and one registered account for each test. Members are
// built in order and destroyed in reverse, so the folder exists before the server starts and is
// removed after it stops.
class TestControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    token = register_account(server, "user@example.com");
    ASSERT_FALSE(token.empty());
  }
  // A failed ASSERT here leaves only this helper. The test is marked as failed but runs on.
  void add_fault(const json& rule) { ASSERT_EQ(server.post_json("/__test__/faults", rule)->status, 200); }

  TempFolder data;
  CloudServer server{data.path(), {"--test-controls"}};
  std::string token;
};

TEST_F(TestControlsTest, FaultsAnswerWithStatusRetryDelayOrNotJson) {
  // The fields under body are merged into the error answer, next to the code and the retry time.
  // The retry time appears both as a header and in the JSON.
  add_fault({{"path", "/api/stars/balance"},
             {"status", 429},
             {"code", "rate_limited"},
             {"retryAfterMs", 1500},
             {"body", {{"pointsBalance", 12}}},
             {"times", 1}});
  const auto limited = server.get("/api/stars/balance", token);
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->status, 429);
  EXPECT_EQ(limited->reason, "Too Many Requests");
  EXPECT_EQ(limited->get_header_value("x-zelk-retry-after-ms"), "1500");
  const auto body = body_of(limited);
  EXPECT_EQ(body["error"], "rate_limited");
  EXPECT_EQ(body["retryAfterMs"], 1500);
  EXPECT_EQ(body["pointsBalance"], 12);
  // Used up after one request.
  EXPECT_EQ(server.get("/api/stars/balance", token)->status, 200);

  // This rule has no times limit, so it stays in force until the faults are deleted below.
  add_fault({{"path", "/api/auth/me"}, {"notJson", true}});
  const auto not_json = server.get("/api/auth/me", token);
  EXPECT_EQ(not_json->status, 200);
  // A discarded value means a body arrived but could not be parsed. A missing answer would have
  // given null instead.
  EXPECT_TRUE(body_of(not_json).is_discarded());

  // The star matches the rest of the path, so the rule also covers /api/stars/transactions.
  add_fault({{"path", "/api/stars/*"}, {"method", "GET"}, {"delayMs", 400}});
  const auto start = std::chrono::steady_clock::now();
  const auto delayed = server.get("/api/stars/transactions", token);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  EXPECT_EQ(delayed->status, 200);

  ASSERT_EQ(server.client().Delete("/__test__/faults")->status, 200);
  // Getting an object again shows that the delete removed the notJson rule, not just the delay.
  EXPECT_TRUE(body_of(server.get("/api/auth/me", token)).is_object());
}

TEST_F(TestControlsTest, DroppedConnectionGivesNoAnswer) {
  add_fault({{"path", "/api/auth/login"}, {"dropConnection", true}, {"times", 1}});
  const auto dropped = server.post_json("/api/auth/login", {{"account", "user@example.com"}, {"password", "secret1"}});
  // The Result holds no response at all, which is how a client sees a closed connection. The rule
  // is then used up, and the same login succeeds.
  EXPECT_FALSE(dropped);
  EXPECT_EQ(server.post_json("/api/auth/login", {{"account", "user@example.com"}, {"password", "secret1"}})->status,
            200);
}

TEST_F(TestControlsTest, MalformedFaultRulesAreRefused) {
  // Each rule has one mistake: no path, a path without a leading slash, a status of 200, a delay
  // that is not a number, and zero uses.
  for (const json& rule : {json{{"status", 500}}, json{{"path", "no-slash"}}, json{{"path", "/a"}, {"status", 200}},
                           json{{"path", "/a"}, {"delayMs", "soon"}}, json{{"path", "/a"}, {"times", 0}}}) {
    EXPECT_EQ(body_of(server.post_json("/__test__/faults", rule))["error"], "invalid_request") << rule.dump();
  }
}

TEST_F(TestControlsTest, RevokedTokensAreRefusedAndRecordedRequestsHideSecrets) {
  ASSERT_EQ(server.post_json("/__test__/tokens/revoke", {{"account", "user@example.com"}})->status, 200);
  EXPECT_EQ(body_of(server.get("/api/auth/me", token))["error"], "unauthorized");
  EXPECT_EQ(server.post_json("/__test__/tokens/revoke", {{"account", "nobody@example.com"}})->status, 404);

  const auto recorded = body_of(server.get("/__test__/requests?path=/api/auth/me"))["items"];
  // SetUp does not call this path, so the one entry is the refused request above. It is recorded
  // although its token was already revoked.
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]["status"], 401);
  EXPECT_EQ(recorded[0]["headers"]["authorization"], "[redacted]");

  const auto registered = body_of(server.get("/__test__/requests?path=/api/auth/register"))["items"];
  // The one registration comes from SetUp. Its account stays readable while the password is
  // replaced.
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0]["body"]["account"], "user@example.com");
  EXPECT_EQ(registered[0]["body"]["password"], "[redacted]");
  // Searches the whole record as text, so a password or token kept in any other field would be
  // found too.
  const auto everything = server.get("/__test__/requests")->body;
  EXPECT_EQ(everything.find("secret1"), std::string::npos);
  EXPECT_EQ(everything.find(token), std::string::npos);
}

TEST(TestControlsOff, TestPathsDoNotExistWithoutTheFlag) {
  TempFolder data;
  CloudServer server(data.path());
  // A Result can be moved but not copied, so the answers are pushed one by one instead of listed
  // in braces.
  std::vector<httplib::Result> answers;
  answers.push_back(server.post_json("/__test__/faults", {{"path", "/api/auth/me"}, {"status", 500}}));
  answers.push_back(server.get("/__test__/requests"));
  answers.push_back(server.post_json("/__test__/balance", {{"account", "a@b.c"}, {"starBalance", 5}}));
  answers.push_back(server.post_json("/__test__/jobs/behaviour", {{"outcome", "failed"}}));
  for (const char* path : {"/__test__/jobs", "/__test__/charges", "/__test__/chat/replies", "/__test__/assets"}) {
    answers.push_back(server.get(path));
  }
  answers.push_back(server.post_json("/__test__/chat/replies", {{"reply", "x"}}));
  answers.push_back(server.post_json("/__test__/relay", {{"rawSpeech", true}}));
  answers.push_back(server.post_json("/__test__/routes", {{"model", "seedance-2.0"}, {"endpointKind", "video"}}));
  answers.push_back(server.post_json("/__test__/assets", {{"outcome", "failed"}}));
  for (const auto& res : answers) {
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(body_of(res)["error"], "not_found");
  }
  // The first call above asked for a 500 on this path. The usual 401 shows that the rule was not
  // stored behind its 404.
  EXPECT_EQ(server.get("/api/auth/me")->status, 401);
}

TEST(Persistence, AccountsStarsAndFilesSurviveARestart) {
  TempFolder data;
  std::string url_path;
  {
    CloudServer server(data.path(), {"--test-controls"});
    const std::string token = register_account(server, "user@example.com");
    ASSERT_FALSE(token.empty());
    server.post_json("/__test__/balance", {{"account", "user@example.com"}, {"starBalance", 42}});
    const auto uploaded = server.post_raw("/api/beta/assets", "persisted bytes", "audio/wav",
                                          {{"Authorization", "Bearer " + token}, {"X-Zelk-File-Name", "a.wav"}});
    // Only the path is kept, because the restarted server may get another port.
    url_path = body_of(uploaded)["url"].get<std::string>().substr(server.base().size());
  }
  CloudServer server(data.path());
  const std::string token = login(server, "user@example.com", "secret1");
  ASSERT_FALSE(token.empty());
  // A value of 42, not the starting 1000, shows that the changed balance was stored.
  EXPECT_EQ(body_of(server.get("/api/stars/balance", token))["starBalance"], 42);
  EXPECT_EQ(body_of(server.get("/api/stars/transactions", token))["items"].size(), 2u);
  const auto file = server.get(url_path);
  EXPECT_EQ(file->body, "persisted bytes");
  EXPECT_EQ(file->get_header_value("Content-Type"), "audio/wav");
}

// Another process holding the write lock past the busy timeout delays a registration, then the
// retried write goes through.
TEST(Busy, AWriteWaitingOutAnotherProcesssLockIsRetried) {
  TempFolder data;
  CloudServer server(data.path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((data.path() / "localcloud.sqlite3").c_str(), &db), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, without needing a write first.
  ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::thread holder([db] {
    // The lock is held for 6.5 s, well within the client's 20 s read timeout, so the request can
    // still be answered.
    std::this_thread::sleep_for(std::chrono::milliseconds(6500));
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  });
  const auto start = std::chrono::steady_clock::now();
  const auto res = server.post_json("/api/auth/register", {{"account", "busy@example.com"}, {"password", "secret1"}});
  const auto took = std::chrono::steady_clock::now() - start;
  // The connection may be closed only after the holder thread has committed on it.
  holder.join();
  sqlite3_close(db);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200) << res->body;
  EXPECT_TRUE(body_of(res).contains("token"));
  // The lock was taken shortly before the clock started, so the wait measures a little under 6.5
  // s. The limit of 5 s leaves room for that and still shows that the request really waited.
  EXPECT_GE(took, std::chrono::seconds(5));
}

}  // namespace
}  // namespace zelk::localcloud::testing
