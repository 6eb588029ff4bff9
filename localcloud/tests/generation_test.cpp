/*
 * Checks how the server runs and charges generation jobs, and how its listener copes with idle
 * connections and a taken port. The fixture tests submit a body under a request id, then compare
 * the answer with the balance and with the job and charge lists of the test-control paths. Faults
 * and job behaviours are set before the submission they should affect. Each test has its own
 * server and data folder, so exact counts and balances hold without any cleanup between tests.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "generation_fixture.hpp"

namespace zelk::localcloud::testing {
namespace {

TEST_F(GenerationTest, RepeatedIdIsOneJobAndOneChargeAndAnotherBodyConflicts) {
  const json body = {{"model", "gpt-image-2"}, {"prompt", "a cat"}, {"n", 2}, {"size", "64x48"}};
  // The quote gives the expected price, so the test checks that quote, bill and balance agree
  // without fixing a number of its own.
  const auto quote = body_of(server.post_json("/api/ai/quote", {{"endpointKind", "image"}, {"request", body}}, token));
  const auto first = submit("/api/ai/images/generations", body, "op-1");
  ASSERT_EQ(first->status, 200) << first->body;
  const auto again = submit("/api/ai/images/generations", body, "op-1");
  // The same id and body must replay the stored result, and the balance below shows the replay
  // cost nothing.
  EXPECT_EQ(body_of(again)["data"], body_of(first)["data"]);
  EXPECT_EQ(body_of(first)["zelkBilling"]["pointsConsumed"], quote["estimatedPoints"]);
  EXPECT_EQ(balance(), 1000 - quote["estimatedPoints"].get<int>());

  // Only the prompt differs, so the conflict shows that the id is tied to the content of the body.
  json other = body;
  other["prompt"] = "a dog";
  EXPECT_EQ(body_of(submit("/api/ai/images/generations", other, "op-1"))["error"], "idempotency_conflict");

  // A PNG of the requested size, the same bytes for the same request under another id.
  const std::string png = fetch(body_of(first)["data"][0]["url"]);
  // Guards the two reads below, the last of which covers bytes 20 to 23.
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type.
  // The width therefore sits at byte 16 and the height at byte 20, both big-endian, hence ntohl.
  EXPECT_EQ(ntohl(*reinterpret_cast<const std::uint32_t*>(png.data() + 16)), 64u);
  EXPECT_EQ(ntohl(*reinterpret_cast<const std::uint32_t*>(png.data() + 20)), 48u);
  const auto second = submit("/api/ai/images/generations", body, "op-2");
  // A new id makes a new job with its own address, although the picture behind it is byte for byte
  // the same.
  EXPECT_NE(body_of(second)["data"][0]["url"], body_of(first)["data"][0]["url"]);
  EXPECT_EQ(fetch(body_of(second)["data"][0]["url"]), png);

  const auto charges = body_of(server.get("/__test__/charges"))["items"];
  // Four submissions were made: three under op-1, of which one was new, one a replay and one a
  // conflict, and one under op-2. Only the two new jobs may be charged.
  EXPECT_EQ(charges.size(), 2u);
}

TEST_F(GenerationTest, ALostAnswerWasStillChargedOnceAndTheResubmitGetsTheSameJob) {
  // With afterHandler the request is processed in full before the connection drops, so the client
  // loses an answer whose effects are already stored. The limit of one use lets the resubmit
  // through.
  ASSERT_EQ(
      server
          .post_json(
              "/__test__/faults",
              {{"path", "/api/ai/images/generations"}, {"afterHandler", true}, {"dropConnection", true}, {"times", 1}})
          ->status,
      200);
  const json body = {{"model", "gpt-image-2"}, {"prompt", "lost"}, {"size", "32x32"}};
  const auto lost = submit("/api/ai/images/generations", body, "op-lost");
  // A Result without a response converts to false, so it must be tested before the status is read.
  EXPECT_FALSE(lost && lost->status == 200);
  const auto jobs = body_of(server.get("/__test__/jobs"))["items"];
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]["charged"], 4);
  const auto again = submit("/api/ai/images/generations", body, "op-lost");
  ASSERT_EQ(again->status, 200) << again->body;
  // The resubmit must return the address the lost job already had, and the balance must show a
  // single charge: 1000 - 4 = 996.
  EXPECT_EQ(body_of(again)["data"][0]["url"], jobs[0]["result"]["urls"][0]);
  EXPECT_EQ(balance(), 996);

  // An after-handler delay answers late but answers; a query-scoped rule hits only its query.
  server.client().Delete("/__test__/faults");
  // The rule names a query, so the same path answers 503 with async=true and 200 without it.
  ASSERT_EQ(server
                .post_json("/__test__/faults",
                           {{"path", "/relay/v1/images/generations"}, {"query", {{"async", "true"}}}, {"status", 503}})
                ->status,
            200);
  const httplib::Headers key = {{"Authorization", "Bearer zelk-local-relay"}};
  const json relay_body = {{"model", "m"}, {"prompt", "p"}, {"size", "16x16"}};
  EXPECT_EQ(server.client()
                .Post("/relay/v1/images/generations?async=true", key, relay_body.dump(), "application/json")
                ->status,
            503);
  EXPECT_EQ(server.client().Post("/relay/v1/images/generations", key, relay_body.dump(), "application/json")->status,
            200);
  server.client().Delete("/__test__/faults");
  ASSERT_EQ(server
                .post_json("/__test__/faults",
                           {{"path", "/api/ai/quote"}, {"afterHandler", true}, {"delayMs", 300}, {"times", 1}})
                ->status,
            200);
  // The clock starts just before the request, so the elapsed time must include the full 300 ms
  // delay. The price of 4 below shows that the late answer is still the real one.
  const auto start = std::chrono::steady_clock::now();
  const auto quoted = server.post_json("/api/ai/quote", {{"endpointKind", "image"}, {"request", body}}, token);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(body_of(quoted)["estimatedPoints"], 4);
}

TEST_F(GenerationTest, AHeldJobRunsUntilReleasedAndIsChargedOnce) {
  // The outcome never keeps image jobs unfinished until the release call, so the checks in between
  // do not race against a timer.
  ASSERT_EQ(server.post_json("/__test__/jobs/behaviour", {{"kind", "image"}, {"outcome", "never"}})->status, 200);
  const json body = {{"model", "gpt-image-2"}, {"prompt", "held"}, {"size", "32x32"}};
  const auto held = submit("/api/ai/images/generations", body, "op-held");
  ASSERT_EQ(held->status, 200) << held->body;
  // The submission is accepted with 200 but carries no result yet.
  EXPECT_FALSE(body_of(held).contains("data"));
  EXPECT_NE(body_of(server.get("/api/ai/images/requests/op-held", token))["status"], "succeeded");

  const auto released = body_of(server.post_json("/__test__/jobs/release", {{"id", "op-held"}}));
  EXPECT_EQ(released["released"], 1);
  // The predicate also stops on failed, so a failing job shows up in the next check at once
  // instead of after the 20 s limit of poll.
  const auto done = poll("/api/ai/images/requests/op-held", [](const json& b) { return b["status"] == "succeeded" || b["status"] == "failed"; });
  EXPECT_EQ(done["status"], "succeeded");
  EXPECT_FALSE(done["data"]["data"].empty());
  EXPECT_EQ(body_of(server.get("/__test__/charges"))["items"].size(), 1u);
  // Without an id nothing is singled out, and the count of 0 shows that no job is still held.
  EXPECT_EQ(body_of(server.post_json("/__test__/jobs/release", json::object()))["released"], 0);
}

TEST_F(GenerationTest, InsufficientBalanceMakesNoJob) {
  // Three stars are less than the video costs, so the submission must be refused before a job
  // exists. The refusal reports the balance so the caller can show it.
  server.post_json("/__test__/balance", {{"account", "user@example.com"}, {"starBalance", 3}});
  const auto refused = submit("/api/ai/videos/generations", {{"model", "seedance-2.0"}, {"prompt", "sea"}}, "op-v");
  EXPECT_EQ(refused->status, 402);
  EXPECT_EQ(body_of(refused)["error"], "insufficient_star_balance");
  EXPECT_EQ(body_of(refused)["pointsBalance"], 3);
  EXPECT_TRUE(body_of(server.get("/__test__/jobs"))["items"].empty());
}

TEST_F(GenerationTest, FailedJobIsRefundedOnceAndItsFirstReportSaysSo) {
  // The behaviour must be set before the submission. Duration 0 ends the job within the submit
  // call itself.
  server.post_json(
      "/__test__/jobs/behaviour",
      {{"outcome", "failed"}, {"durationMs", 0}, {"errorCode", "upstream_rejected"}, {"failReason", "no"}});
  const auto submitted =
      submit("/api/ai/videos/generations", {{"model", "seedance-2.0"}, {"prompt", "sea"}, {"duration", 2}}, "op-f");
  ASSERT_EQ(submitted->status, 200) << submitted->body;
  const std::string task = body_of(submitted)["task_id"];
  EXPECT_TRUE(task.starts_with("vid_")) << task;
  // The id is the 4-character prefix vid_ followed by 24 more characters.
  EXPECT_EQ(task.size(), 4u + 24u);
  // With no duration the submit answer is already the first report of the failure.
  const auto first = body_of(submitted);
  EXPECT_EQ(first["status"], "failed");
  // The job cost 20 stars, so the balance went from 1000 to 980 and the refund brings it back to
  // 1000.
  EXPECT_EQ(first["zelkRefund"]["points"], 20);
  EXPECT_EQ(first["zelkRefund"]["balanceAfter"], 1000);
  EXPECT_EQ(body_of(server.get("/api/ai/videos/" + task, token))["code"], "upstream_rejected");
  const auto later = body_of(server.get("/api/ai/videos/" + task, token));
  // The refund is announced once. A caller that added it to its own total on each read would
  // otherwise count it again.
  EXPECT_FALSE(later.contains("zelkRefund"));
  EXPECT_EQ(balance(), 1000);
  EXPECT_EQ(body_of(server.get("/__test__/jobs"))["items"][0]["refunded"], 20);
}

TEST_F(GenerationTest, RefusalsAreJsonErrorsWithCodes) {
  struct Case {
    std::string path;
    json body;
    int status;
    std::string code;
  };
  // Each row breaks one rule and names the code expected for it, so a refusal for another reason
  // fails the row.
  const std::vector<Case> cases = {
      {"/api/ai/images/generations", {{"model", "nope"}, {"prompt", "x"}}, 400, "unknown_model"},
      {"/api/ai/images/generations", {{"model", "gpt-image-2"}, {"prompt", " "}}, 400, "invalid_prompt"},
      {"/api/ai/images/edits",
       {{"model", "gpt-image-2"}, {"prompt", "x"}, {"image_urls", {"https://example.com/a.png"}}},
       400,
       "unsupported_reference"},
      {"/api/ai/videos/generations",
       {{"model", "hailuo-h3"}, {"prompt", "x"}, {"generate_audio", true}, {"Moderation", {{"Strategy", "Skip"}}}},
       400,
       "route_capability_unsupported"},
      {"/api/ai/suno/submit/music",
       {{"model", "suno_music"}, {"action", "extend"}, {"source_task_id", "x"}},
       400,
       "unknown_source_task"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " " + c.body.dump());
    // All rows share one id with different bodies. If a refused submission kept its id, the second
    // row would get idempotency_conflict instead of its own code.
    const auto res = submit(c.path, c.body, "op-bad");
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(body_of(res)["error"], c.code) << res->body;
  }
  EXPECT_EQ(server.get("/api/ai/videos/vid_unknown", token)->status, 404);
  EXPECT_EQ(balance(), 1000);
}

TEST_F(GenerationTest, RelaysNeedTheirKeyAndTakeAnyModel) {
  const auto refused = server.client().Get("/relay/v1/models", {{"Authorization", "Bearer wrong"}});
  EXPECT_EQ(refused->status, 401);
  // Relay errors are an object with a code inside, unlike the plain string under error on the /api
  // paths.
  EXPECT_EQ(body_of(refused)["error"]["code"], "invalid_api_key");
  // The relay paths take the repeat id from Idempotency-Key, where submit uses X-Zelk-Request-Id.
  const httplib::Headers key = {{"Authorization", "Bearer zelk-local-relay"}, {"Idempotency-Key", "r-1"}};
  const json body = {{"model", "any-model"}, {"prompt", "p"}, {"size", "32x32"}};
  const auto first =
      server.client().Post("/relay/v1/images/generations?async=true", key, body.dump(), "application/json");
  const auto again =
      server.client().Post("/relay/v1/images/generations?async=true", key, body.dump(), "application/json");
  ASSERT_EQ(first->status, 200) << first->body;
  EXPECT_EQ(body_of(first)["task_id"], body_of(again)["task_id"]);
  const auto items = body_of(server.get("/__test__/jobs"))["items"];
  ASSERT_EQ(items.size(), 1u);
  // Both posts are counted on the one job, which shows that the second was matched to it and not
  // dropped.
  EXPECT_EQ(items[0]["submissions"], 2);
}

TEST_F(GenerationTest, ChatAnswersQueuedRepliesInOrderThenOk) {
  server.post_json("/__test__/chat/replies", {{"reply", "first"}});
  server.post_json("/__test__/chat/replies", {{"reply", "second"}});
  const json body = {{"model", "gpt-5.5"}, {"messages", {{{"role", "user"}, {"content", "请只回复 OK"}}}}};
  std::vector<std::string> answers;
  // Fresh ids keep the three equal bodies separate requests. The third finds the queue empty and
  // gets the OK its prompt asks for.
  for (const char* op : {"c1", "c2", "c3"}) {
    answers.push_back(body_of(submit("/api/ai/chat/completions", body, op))["choices"][0]["message"]["content"]);
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"first", "second", "OK"}));
}

TEST(Listener, IdleConnectionsDoNotDelayARequest) {
  TempFolder data;
  CloudServer server(data.path());
  std::vector<int> idle;
  for (int i = 0; i < 64; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Every second connection, 32 of the 64, sends headers without the closing blank line, so the
    // server is left waiting for the rest. The others send nothing.
    if (i % 2 == 0) {
      ASSERT_GT(send(fd, "GET /api/auth/me HTTP/1.1\r\nHost: x\r\n", 37, 0), 0);  // half-sent
    }
    idle.push_back(fd);
  }
  // Gives the server time to accept the connections and start reading, so that they are in its way
  // when the timed request arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto start = std::chrono::steady_clock::now();
  const auto res = server.get("/api/auth/me");
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(res);
  // No token was sent, so 401 is the normal answer and shows the request was really handled.
  EXPECT_EQ(res->status, 401);
  EXPECT_LT(took, std::chrono::seconds(1));
  for (int fd : idle) close(fd);
}

TEST(Listener, ASecondServerOnATakenPortEnds) {
  TempFolder data;
  CloudServer server(data.path());
  // The second server gets its own folder, so the taken port is the only thing the two share.
  // run_command returns only when the program ends, so a server that kept running would block the
  // test here.
  TempFolder other;
  const auto [status, output] = run_command({"--port", std::to_string(server.port()), "--data", other.path().string()});
  EXPECT_NE(status, 0);
  EXPECT_EQ(output.find("listening"), std::string::npos);
}

}  // namespace
}  // namespace zelk::localcloud::testing
